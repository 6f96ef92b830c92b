import QtQuick
import QtTest
import Lexaro
import LexaroTest

Item {
    id: root
    width: 390
    height: 844

    Component { id: typedWord; TypedWord {} }
    Component {
        id: pushedRules
        NavigationStack {
            id: nav
            readonly property LexaroVM vm: TestEnv.gameVM
            anchors.fill: parent
            animated: false
            initialItem: HowToPlay { gameVM: nav.vm }
        }
    }
    Component {
        id: rulesSheet
        HowToPlayPopup {
            anchors.fill: parent
            gameVM: TestEnv.gameVM
        }
    }
    // A screen presenting the rules sheet, as the home screen and the profile do.
    Component {
        id: presenter
        Item {
            id: screen
            readonly property LexaroVM vm: TestEnv.gameVM
            property bool isShowingHelp: false
            readonly property Sheet sheet: helpSheet
            anchors.fill: parent
            Sheet {
                id: helpSheet
                isPresented: screen.isShowingHelp
                onDismissed: screen.isShowingHelp = false
                content: Component { HowToPlayPopup { gameVM: screen.vm } }
            }
        }
    }

    SignalSpy { id: modelWrites; target: TestEnv.gameVM; signalName: "modelChanged" }

    TestCase {
        name: "RulesPages"
        when: windowShown

        function init() {
            TestEnv.reset()
            TestEnv.setModel({ optedIn: "true", gameTimeRemaining: 30 })
        }

        readonly property var paragraphs: [
            "Lexaro is a word game where you can play any word you can think of, provided the letters are available.",
            "Some letters are disabled, some have points, and some multiply points. Letter effects change each game at random.",
            "Score points by submitting words. ONLY letters marked with the red circle with a number have points.",
            "In this example, the letter 'C' is worth no points, but can be used to make a word.",
            "Your score is the top 3 words you played in a game. You can play 10 words, but only the top 3 count.",
            "Your rating is based on how good of words you play. The better word percents you get, the higher your rating will be."
        ]
        // Each example column's texts: the tile's letter, its number bubble and the caption.
        readonly property var examples: ["W", "1", "1 pt", "L", "3", "3 pts", "C", "0 pts", "A", "Triple", "Z", "Double",
                                         "Disabled"]

        // Every text under `item`, in tree order.
        function texts(item) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child instanceof Text && child.text !== "")
                    found.push(child.text)
                found = found.concat(texts(child))
            }
            return found
        }
        // The example tiles, once the row has laid them out.
        function exampleTiles(page) {
            const row = findChild(page, "exampleRow")
            tryVerify(() => row.children[5].x > 0)
            let tiles = []
            for (let i = 0; i < row.children.length; ++i)
                tiles.push(row.children[i].children[0].children[0])
            return tiles
        }

        function test_bothPagesShowTheSameRules() {
            const pushed = createTemporaryObject(pushedRules, root)
            const sheet = createTemporaryObject(rulesSheet, root)
            const expected = paragraphs.slice(0, 2).concat(examples, paragraphs.slice(2))
            compare(texts(findChild(pushed, "rulesScroll")), expected)
            compare(texts(findChild(sheet, "rulesScroll")), expected)
            compare(findChild(pushed, "navigationTitle").text, "How to Play")
            compare(findChild(sheet, "navigationTitle").text, "How to play")
            compare(findChild(pushed, "doneButton"), null)
            verify(findChild(sheet, "doneButton"))
            verify(findChild(sheet, "disabledColumn").width >= 60)
        }

        // The example tiles type into their own word, under the live game's typing guard.
        function test_exampleTiles_data() {
            return [
                { tag: "running game, player in", optedIn: "true", seconds: 30, typed: "WLCAZ", impacts: 5 },
                { tag: "last second", optedIn: "true", seconds: 1, typed: "WLCAZ", impacts: 5 },
                { tag: "between games", optedIn: "true", seconds: 0, typed: "", impacts: 0 },
                { tag: "joining", optedIn: "loading", seconds: 30, typed: "", impacts: 0 },
                { tag: "not opted in", optedIn: "false", seconds: 30, typed: "", impacts: 0 }
            ]
        }
        function test_exampleTiles(data) {
            const board = createTemporaryObject(typedWord, root, { text: "BOARD" })
            const page = createTemporaryObject(pushedRules, root)
            TestEnv.setModel({ optedIn: data.optedIn, gameTimeRemaining: data.seconds })
            TestEnv.markCalls()
            modelWrites.clear()
            const content = findChild(page, "rulesScroll").parent
            Haptics.clear()
            const tiles = exampleTiles(page)
            compare(tiles.length, 6)
            for (let i = 0; i < tiles.length; ++i)
                mouseClick(tiles[i])
            compare(content.fakeWord.text, data.typed)
            compare(Haptics.impacts.length, data.impacts)
            compare(board.text, "BOARD")
            compare(modelWrites.count, 0)
            compare(TestEnv.callNames(), [])
        }

        function test_sheetDoneAndReopen() {
            const screen = createTemporaryObject(presenter, root)
            screen.isShowingHelp = true
            tryCompare(screen.sheet, "opened", true)
            const first = screen.sheet.contentView
            mouseClick(exampleTiles(first)[0])
            compare(findChild(first, "rulesScroll").parent.fakeWord.text, "W")

            mouseClick(findChild(first, "doneButton"))
            compare(screen.isShowingHelp, false)
            tryCompare(screen.sheet, "visible", false)

            screen.isShowingHelp = true
            tryCompare(screen.sheet, "opened", true)
            const second = screen.sheet.contentView
            compare(findChild(second, "rulesScroll").parent.fakeWord.text, "")

            // Escape dismisses it the same way.
            keyClick(Qt.Key_Escape)
            compare(screen.isShowingHelp, false)
        }
    }
}
