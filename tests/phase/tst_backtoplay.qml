import QtQuick
import QtTest
import Lexaro
import LexaroTest

// Closing a pushed screen gives the page below it back at once: a tap right after the post-game
// screen closes reaches the game's keys instead of being swallowed while a transition runs.
Item {
    id: root
    width: 390
    height: 700

    Component {
        id: playTab
        NavigationStack {
            id: nav
            readonly property TypedWord typed: TypedWord { text: "CAT" }
            anchors.fill: parent
            initialItem: Item {
                KeyboardButtons {
                    objectName: "keys"
                    width: 384
                    gameVM: TestEnv.gameVM
                    word: nav.typed
                }
            }
        }
    }
    Component { id: postGame; Item { readonly property string navigationTitle: "Game Stats" } }

    TestCase {
        name: "BackToPlay"
        when: windowShown

        function init() {
            TestEnv.reset()
            TestEnv.setModel({ optedIn: "true", gameTimeRemaining: 30 })
        }

        function test_enterRightAfterClosing_data() {
            return [
                { tag: "closed by its owner", close: nav => nav.remove(nav.currentItem) },
                { tag: "back button", close: nav => mouseClick(findChild(nav, "backButton")) }
            ]
        }

        function test_enterRightAfterClosing(data) {
            const nav = createTemporaryObject(playTab, root)
            nav.push(postGame)
            compare(nav.depth, 2)
            tryCompare(nav, "busy", false) // the push's own transition
            data.close(nav)
            compare(nav.depth, 1)
            const enter = findChild(nav, "enterButton")
            mouseClick(enter)
            compare(TestEnv.callNames(), ["submitWordThree"])
            compare(nav.typed.text, "")
        }
    }
}
