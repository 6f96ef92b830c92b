import QtQuick
import QtTest
import Lexaro
import LexaroTest

// The app's window at its smallest and at the phone's size: the whole board, its keys and the tab
// bar stay in view, with nothing to scroll.
TestCase {
    id: test
    name: "MainWindow"
    when: windowShown

    Component { id: mainComponent; Main {} }

    function init() {
        wait(0)
        TestEnv.reset()
        TestEnv.setUser("u1", true)
        tryVerify(() => AuthViewModel.hasUser && AuthViewModel.userUid === "u1")
    }

    // `item`'s rectangle in the window's coordinates.
    function inWindow(window, item) {
        const p = item.mapToItem(window.contentItem, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }

    function within(outer, inner) {
        return inner.x >= outer.x && inner.y >= outer.y
            && inner.x + inner.width <= outer.x + outer.width + 0.5
            && inner.y + inner.height <= outer.y + outer.height + 0.5
    }

    function test_boardKeysAndTabsInView_data() {
        return [
            { tag: "smallest, a game running", size: "minimum", secondsIn: 10 },
            { tag: "smallest, between games", size: "minimum", secondsIn: 100 },
            { tag: "phone, a game running", size: "phone", secondsIn: 10 }
        ]
    }

    function test_boardKeysAndTabsInView(data) {
        const window = createTemporaryObject(mainComponent, test, {
            gameVM: TestEnv.gameVM, leaderboardVM: TestEnv.leaderboardVM, gamesVM: TestEnv.gamesVM,
            statsVM: TestEnv.statsVM, ads: TestEnv.ads
        })
        verify(window)
        window.width = data.size === "minimum" ? window.minimumWidth : 390
        window.height = data.size === "minimum" ? window.minimumHeight : 844
        const letters = {}
        for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
            letters[c] = "3"
        TestEnv.startGame(data.secondsIn, letters)
        // The game's snapshot has arrived: the board is the game's, or the between-games one.
        tryVerify(() => TestEnv.gameVM.model.gameID === "g1" && !TestEnv.gameVM.model.gameLoading)
        const root = window.contentView
        tryVerify(() => root.shownBranch && root.shownBranch.objectName === "tabs")
        waitForRendering(root)

        const tabBar = inWindow(window, findChild(root, "tabBar"))
        const shown = Qt.rect(0, 0, window.width, tabBar.y)
        verify(within(Qt.rect(0, 0, window.width, window.height), tabBar), "the tab bar is in view")
        const home = root.shownBranch.homeScreen
        compare(home.scrollView.contentY, 0)
        for (const name of ["enterButton", "clearButton", "backButton"])
            verify(within(shown, inWindow(window, findChild(home, name))), name + " is above the tab bar")
        const tiles = []
        const collect = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "tileForKey")
                    tiles.push(child)
                collect(child)
            }
        }
        collect(home)
        compare(tiles.length, 26)
        for (const tile of tiles)
            verify(within(shown, inWindow(window, tile)), tile.key.letter + " is in view")
    }
}
