import QtQuick
import QtTest
import Lexaro
import LexaroTest
import "../../support/qml"

// The board, the keys and the header over the real live-game view model, fed by the fakes.
PlayerTestCase {
    id: testCase
    name: "LiveBoard"
    when: windowShown
    visible: true
    width: 390
    height: 420

    readonly property LexaroVM liveVM: TestEnv.gameVM
    TypedWord { id: typed }
    TileFinder { id: finder }

    Column {
        width: 384
        TopBar { id: header; width: parent.width; gameVM: testCase.liveVM; word: typed }
        KeyboardView {
            id: board
            width: parent.width
            row1keys: testCase.liveVM.model.row1
            row2keys: testCase.liveVM.model.row2
            row3keys: testCase.liveVM.model.row3
            word: typed
            gameVM: testCase.liveVM
        }
        KeyboardButtons { id: keys; width: parent.width; gameVM: testCase.liveVM; word: typed }
    }

    function tiles() { return finder.tilesOf(board) }

    function tileFor(letter) {
        return tiles().find(t => t.key.letter === letter).item
    }

    function test_aRunningGame() {
        const letters = {}
        for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
            letters[c] = "disabled"
        Object.assign(letters, { Q: "trippled", W: "doubled", E: "2", R: "0", T: "1" })
        TestEnv.startGame(10, letters)
        liveVM.listenLatestGame()
        tryVerify(() => liveVM.model.gameTimeRemaining === 75)

        compare(tiles().length, 26)
        compare(tileFor("Q").objectName, "TripleLetterView")
        compare(tileFor("W").objectName, "DoubleLetterView")
        compare(tileFor("E").objectName, "PointsLetterView")
        compare(tileFor("E").number, "2")
        compare(tileFor("R").objectName, "NoPointsLetterView")
        compare(tileFor("Y").objectName, "DisabledLetterView")
        compare(findChild(header, "gameTimer").text, "75")

        // A tick of the game clock republishes the model but keeps the tiles.
        const before = tiles().map(t => t.item)
        TestEnv.advance(1000)
        compare(liveVM.model.gameTimeRemaining, 74)
        verify(tiles().every((t, i) => t.item === before[i]))

        Haptics.clear()
        tap(tileFor("T"))
        tap(tileFor("E"))
        compare(typed.text, "TE")
        const enter = findChild(keys, "enterButton")
        const callsBefore = TestEnv.callNames().length
        tap(enter)
        compare(typed.text, "")
        compare(TestEnv.callNames().slice(callsBefore), ["submitWordThree"])
        tryCompare(enter, "variant", 1, 5000, "ENTER shows the submission under way")
        compare(Haptics.impacts, ["light", "light", "medium"])

        // When the counter runs out every tile is disabled and the keys go blank.
        TestEnv.advance(74000)
        compare(liveVM.model.gameTimeRemaining, 0)
        tryVerify(() => tiles().every(t => t.item.objectName === "DisabledLetterView"))
        tryCompare(findChild(keys, "clearButton"), "variant", 4)
        tryVerify(() => !findChild(header, "timerLayer").visible)
    }
}
