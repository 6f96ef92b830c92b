import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: testCase
    name: "LetterBoard"
    when: windowShown
    visible: true
    width: 390
    height: 400

    readonly property LexaroVM liveVM: TestEnv.gameVM
    TileFinder { id: finder }
    Component { id: wordComponent; TypedWord {} }
    Component { id: chooserComponent; TileForKey { width: 40; height: 46 } }
    Component { id: rowComponent; LetterRowView { width: 390 } }
    Component {
        id: boardComponent
        KeyboardView { width: 384 }
    }
    Component {
        id: liveBoardComponent
        KeyboardView { width: 384; row1keys: testCase.liveVM.model.row1; row2keys: testCase.liveVM.model.row2; row3keys: testCase.liveVM.model.row3 }
    }
    Component { id: joinComponent; Item { width: 384; height: 160 } }
    Component { id: joinButtonComponent; JoinGameButton {} }

    // Every letter of the board with one status, and the three rows the view model builds from it.
    function rowsFor(letters) {
        return [liveVM.keyboardRow1(letters), liveVM.keyboardRow2(letters), liveVM.keyboardRow3(letters)]
    }

    function lettersWith(statusOf) {
        const letters = {}
        for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
            letters[c] = statusOf(c)
        return letters
    }

    function makeGame(optedIn, timeLeft) {
        TestEnv.setModel({ optedIn: optedIn, gameTimeRemaining: timeLeft })
        return liveVM
    }

    function makeBoard(game, rows) {
        const word = createTemporaryObject(wordComponent, testCase)
        return createTemporaryObject(boardComponent, testCase,
                                     { row1keys: rows[0], row2keys: rows[1], row3keys: rows[2], word: word, gameVM: game })
    }

    function tilesOf(item) { return finder.tilesOf(item) }

    function init() { TestEnv.reset() }

    function test_statusToTile_data() {
        return [
            { tag: "doubled", status: "doubled", tile: "DoubleLetterView" },
            { tag: "trippled", status: "trippled", tile: "TripleLetterView" },
            { tag: "0", status: "0", tile: "NoPointsLetterView" },
            { tag: "1", status: "1", tile: "PointsLetterView", number: "1" },
            { tag: "2", status: "2", tile: "PointsLetterView", number: "2" },
            { tag: "3", status: "3", tile: "PointsLetterView", number: "3" },
            { tag: "disabled", status: "disabled", tile: "DisabledLetterView" },
            { tag: "tripled with one p", status: "tripled", tile: "DisabledLetterView" },
            { tag: "capital Doubled", status: "Doubled", tile: "DisabledLetterView" },
            { tag: "empty", status: "", tile: "DisabledLetterView" },
            { tag: "4", status: "4", tile: "DisabledLetterView" },
            { tag: "1 with a space", status: " 1", tile: "DisabledLetterView" }
        ]
    }

    function test_statusToTile(data) {
        const game = makeGame("true", 30)
        const word = createTemporaryObject(wordComponent, testCase)
        const chooser = createTemporaryObject(chooserComponent, testCase,
                                              { key: { letter: "Q", status: data.status, id: "k" }, word: word, gameVM: game })
        compare(chooser.item.objectName, data.tile)
        if (data.number !== undefined)
            compare(chooser.item.number, data.number)

        mouseClick(chooser.item)
        compare(word.text, data.tile === "DisabledLetterView" ? "" : "Q")
        compare(Haptics.impacts, data.tile === "DisabledLetterView" ? [] : ["light"])
    }

    function test_boardFromTheViewModelsRows() {
        const statuses = { Q: "trippled", W: "doubled", E: "1", A: "3", Z: "0" }
        const rows = rowsFor(lettersWith(c => statuses[c] || "disabled"))
        const board = makeBoard(makeGame("true", 30), rows)
        const tiles = tilesOf(board)
        compare(tiles.length, 26)
        const kinds = tiles.map(t => t.key.letter + ":" + t.item.objectName)
        verify(kinds.includes("Q:TripleLetterView"))
        verify(kinds.includes("W:DoubleLetterView"))
        verify(kinds.includes("E:PointsLetterView"))
        verify(kinds.includes("A:PointsLetterView"))
        verify(kinds.includes("Z:NoPointsLetterView"))
        verify(kinds.includes("M:DisabledLetterView"))

        // The ten tiles of the first row are narrower than the seven of the third.
        verify(tiles[0].width < tiles[25].width)
        fuzzyCompare(tiles[0].width, (384 - 6) / 10, 0.5)
        compare(tiles[0].height, 46)

        // A rebuilt board (new ids) with the same statuses draws the same tiles.
        board.row1keys = liveVM.keyboardRow1(lettersWith(c => statuses[c] || "disabled"))
        compare(tilesOf(board).map(t => t.key.letter + ":" + t.item.objectName), kinds)
    }

    function test_clockTickKeepsTheTiles() {
        const rows = rowsFor(lettersWith(c => "2"))
        TestEnv.setModel({ optedIn: "true", gameTimeRemaining: 30, row1: rows[0], row2: rows[1], row3: rows[2] })
        const word = createTemporaryObject(wordComponent, testCase)
        const board = createTemporaryObject(liveBoardComponent, testCase, { word: word, gameVM: liveVM })
        const before = tilesOf(board).map(t => t.item)
        compare(before.length, 26)

        // A tap pressed before a tick of the game clock and released after it still lands.
        mousePress(before[0])
        TestEnv.setModel({ gameTimeRemaining: 29 })
        mouseRelease(before[0])
        const after = tilesOf(board).map(t => t.item)
        verify(after.every((tile, i) => tile === before[i]), "the tiles outlive the tick")
        compare(word.text, "Q")
    }

    function test_tileTap_data() {
        return [
            { tag: "in the game, 1 s left", optedIn: "true", time: 1, acts: true },
            { tag: "in the game, 0 s left", optedIn: "true", time: 0, acts: false },
            { tag: "opted out, 10 s left", optedIn: "false", time: 10, acts: false },
            { tag: "joining, 10 s left", optedIn: "loading", time: 10, acts: false }
        ]
    }

    function test_tileTap(data) {
        const game = makeGame(data.optedIn, data.time)
        const word = createTemporaryObject(wordComponent, testCase, { text: "CA" })
        const chooser = createTemporaryObject(chooserComponent, testCase,
                                              { key: { letter: "T", status: "trippled", id: "k" }, word: word, gameVM: game })
        for (let i = 0; i < 3; ++i)
            mouseClick(chooser.item)
        compare(word.text, data.acts ? "CATTT" : "CA", "the same tile appends its letter every time")
        compare(Haptics.impacts, data.acts ? ["light", "light", "light"] : [])
    }

    Component {
        id: copiesComponent
        Row {
            id: copies
            required property TypedWord word
            required property LexaroVM gameVM
            TripleLetterView2 { width: 40; letter: "A"; word: copies.word; gameVM: copies.gameVM }
            DoubleLetterView2 { width: 40; letter: "B"; word: copies.word; gameVM: copies.gameVM }
            PointsLetterView2 { width: 40; letter: "C"; number: "2"; word: copies.word; gameVM: copies.gameVM }
            NoPointsLetterView2 { width: 40; letter: "D"; word: copies.word; gameVM: copies.gameVM }
            TripleLetterView { width: 40; letter: "E"; word: copies.word; gameVM: copies.gameVM }
        }
    }

    function test_insetFreeCopies() {
        const word = createTemporaryObject(wordComponent, testCase)
        const row = createTemporaryObject(copiesComponent, testCase, { word: word, gameVM: makeGame("true", 30) })
        for (let i = 0; i < 4; ++i) {
            const tile = row.children[i]
            const button = tile.objectName === "PointsLetterView2" ? tile.children[0] : tile
            compare(button.background.x, 0, tile.objectName + " has no side inset")
            compare(button.background.width, 40)
            mouseClick(tile)
        }
        compare(row.children[4].background.x, 2, "the board's tiles keep their 2-point insets")
        compare(word.text, "ABCD")
        compare(Haptics.impacts, ["light", "light", "light", "light"])
    }

    function test_joinControl_data() {
        return [
            { tag: "in the game, 10 s left", optedIn: "true", time: 10, shown: false },
            { tag: "in the game, 0 s left", optedIn: "true", time: 0, shown: false },
            { tag: "opted out, 10 s left", optedIn: "false", time: 10, shown: true, spinner: false },
            { tag: "other text, 1 s left", optedIn: "no", time: 1, shown: true, spinner: false },
            { tag: "opted out, 0 s left", optedIn: "false", time: 0, shown: false },
            { tag: "joining, 10 s left", optedIn: "loading", time: 10, shown: true, spinner: true },
            { tag: "joining, 0 s left", optedIn: "loading", time: 0, shown: false }
        ]
    }

    function test_joinControl(data) {
        const board = makeBoard(makeGame(data.optedIn, data.time), rowsFor(lettersWith(c => "1")))
        const join = findChild(board, "JoinGameButton")
        compare(join.visible, data.shown)
        compare(board.children[0].layer.enabled, data.shown, "the rows are blurred under the join control")
        if (data.shown) {
            compare(join.contentItem.children[0].visible, data.spinner)
            compare(join.contentItem.children[1].visible, !data.spinner)
        }
    }

    function test_joinFrame_data() {
        return [
            { tag: "narrow", width: 200, height: 160, expectWidth: 200, expectHeight: 100 },
            { tag: "wide", width: 800, height: 160, expectWidth: 330, expectHeight: 100 },
            { tag: "short", width: 384, height: 60, expectWidth: 330, expectHeight: 60 }
        ]
    }

    function test_joinFrame(data) {
        const area = createTemporaryObject(joinComponent, testCase, { width: data.width, height: data.height })
        const join = createTemporaryObject(joinButtonComponent, area,
                                           { gameVM: makeGame("false", 10) })
        compare(join.width, data.expectWidth)
        compare(join.height, data.expectHeight)
        compare(join.x, (data.width - data.expectWidth) / 2)

        compare(join.background.color, Theme.darkBGDarker)
        mousePress(join)
        compare(join.background.color, Theme.darkBG)
        mouseRelease(join)
        compare(join.background.color, Theme.darkBGDarker)
    }

    function test_joinTapAsksTheServer() {
        liveVM.setOptedIn("false")
        const area = createTemporaryObject(joinComponent, testCase)
        const join = createTemporaryObject(joinButtonComponent, area, { gameVM: liveVM })
        mouseClick(join)
        compare(liveVM.model.optedIn, "loading")
        verify(join.contentItem.children[0].visible, "the label turns into a spinner at once")
        mouseClick(join)

        compare(TestEnv.callNames(), ["optInToPlay", "optInToPlay"], "each tap sends one call")
        verify(!TestEnv.calls()[0].hasData)
        compare(Haptics.impacts, [])
    }

    function test_emptyRows() {
        const row = createTemporaryObject(rowComponent, testCase,
                                          { rowkeys: [], word: createTemporaryObject(wordComponent, testCase),
                                            gameVM: makeGame("true", 30) })
        compare(tilesOf(row).length, 0)
        compare(row.implicitHeight, 2, "an empty row keeps only its insets")
    }
}
