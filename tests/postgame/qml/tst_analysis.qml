import QtQuick
import QtTest
import Lexaro
import LexaroTest
import "Walk.js" as Walk

// The seven analysis panels over the real live-game view model.
Item {
    id: root

    width: 420
    height: 900

    TestCase {
        id: t

        name: "AnalysisPanels"
        when: windowShown

        Component {
            id: viewComponent
            GameAnalysisView {
                width: 420
                gameVM: TestEnv.gameVM
                allRanksArray: TestEnv.gameVM.model.allRanksArray
                userUid: "u1"
            }
        }

        readonly property var fullLetters: {
            const letters = {}
            for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                letters[c] = "1"
            return letters
        }

        function entry(uid, words, letters) {
            return { uid: uid, username: uid, gameLetters: letters || fullLetters,
                     answerArray: words.map(w => ({ word: w, value: 4, wordPercent: 12 })) }
        }

        function init() {
            TestEnv.reset()
        }

        function panel(view, name) {
            return findChild(view, name)
        }

        function test_panelStates_data() {
            return [
                { tag: "loading", analysis: { isDone: false }, ranks: [entry("u1", ["cat"])],
                  spinners: 4, marks: 0, previous: 0, best: 0, better: 0, unique: 0, blocks: 1, boards: 1 },
                { tag: "empty lists",
                  analysis: { isDone: true, wordsPlayedInOtherGames: [], topHundredWords: [],
                              potentialBetterWordsWithUsedWord: [], uniqueWords: [] },
                  ranks: [], spinners: 0, marks: 3, previous: 0, best: 0, better: 0, unique: 0, blocks: 0, boards: 0 },
                { tag: "filled",
                  analysis: { isDone: true, wordsPlayedInOtherGames: Walk.words("p", 7), topHundredWords: Walk.words("t", 100),
                              potentialBetterWordsWithUsedWord: Walk.words("b", 12).map(w => ({ word: w.word, value: w.value, from: "b" })),
                              uniqueWords: Walk.words("u", 30).map(w => ({ word: w.word })) },
                  ranks: [entry("u2", ["dog"]), entry("u1", ["cat", "cab"])],
                  spinners: 0, marks: 0, previous: 5, best: 5, better: 12, unique: 30, blocks: 1, boards: 1 },
                { tag: "short best list",
                  analysis: { isDone: true, wordsPlayedInOtherGames: Walk.words("p", 2), topHundredWords: Walk.words("t", 3),
                              potentialBetterWordsWithUsedWord: [], uniqueWords: [] },
                  ranks: [], spinners: 0, marks: 2, previous: 2, best: 3, better: 0, unique: 0, blocks: 0, boards: 0 },
                { tag: "two entries of the viewed player",
                  analysis: { isDone: true }, ranks: [entry("u1", ["cat"]), entry("u3", ["dog"]), entry("u1", ["cab"])],
                  spinners: 0, marks: 0, previous: 1, best: 1, better: 1, unique: 1, blocks: 2, boards: 2 },
            ]
        }

        function test_panelStates(data) {
            TestEnv.setModel({ gameAnalysisData: data.analysis, allRanksArray: data.ranks })
            const view = createTemporaryObject(viewComponent, root)
            verify(view)
            compare(Walk.shown(view, "loadingSpinner").length, data.spinners)
            compare(Walk.shown(view, "emptyListMark").length, data.marks)
            compare(Walk.shown(view, "previousWordRow").length, data.previous)
            compare(Walk.shown(view, "bestWordRow").length, data.best)
            compare(Walk.shown(view, "betterWordRow").length, data.better)
            compare(Walk.shown(view, "uniqueWordRow").length, data.unique)
            compare(Walk.shown(view, "wordsPlayedBlock").length, data.blocks)
            compare(Walk.shown(view, "analysisBoard").length, data.boards)
            // The tip and the board's count line show in every state.
            compare(Walk.shown(view, "definitionTip").length, 1)
            compare(Walk.shown(view, "possibleWordsCount").length, 1)
            if (data.previous > 0)
                compare(Walk.shown(view, "previousWordRow")[0].entry.word, data.analysis.wordsPlayedInOtherGames
                        ? data.analysis.wordsPlayedInOtherGames[0].word : "")
        }

        function test_panelTexts() {
            TestEnv.setModel({
                gameAnalysisData: { isDone: true, potentialBetterWordsWithUsedWord: [{ word: "cattle", value: 22, from: "cat" }] },
                bestWordAnalysis: { bestWordUsername: "ann", bestWord: "quiz", bestWordPoints: 31 },
                boardAnalysis: { numberPossibleWords: 1234 },
                allRanksArray: [{ uid: "u1", answerArray: [{ word: "", value: 0, wordPercent: 0 },
                                                             { word: "zero", value: 0, wordPercent: 100 }] }]
            })
            const view = createTemporaryObject(viewComponent, root)
            compare(Walk.shown(view, "betterWordRow")[0].text, "cattle: 22pts from cat")
            compare(Walk.shown(view, "bestWordText")[0].text, "ann played the best word this game: quiz for 31pts")
            compare(Walk.shown(view, "possibleWordsCount")[0].text, "There are 1234 total possible words")
            const rows = Walk.shown(view, "wordsPlayedRow")
            compare(rows.length, 2)
            // An empty word is the empty-list mark alone; a word worth 0 still shows its badges.
            compare(Walk.shown(rows[0], "emptyListMark").length, 1)
            compare(Walk.shown(rows[0], "pointsBadge").length, 0)
            compare(Walk.shown(rows[1], "pointsBadge")[0].text, "0 pts")
            compare(Walk.shown(rows[1], "percentBadge")[0].text, "100%")
        }

        function test_lockedFirstRow_data() {
            return [
                { tag: "expiry in the future", offset: 1000, locked: false },
                { tag: "expiry exactly now", offset: 0, locked: false },
                { tag: "expiry passed", offset: -1000, locked: true },
            ]
        }

        function test_lockedFirstRow(data) {
            TestEnv.setModel({
                gameAnalysisData: { isDone: true, wordsPlayedInOtherGames: Walk.words("p", 3) },
                skipAds: { dateExpires: new Date(TestEnv.now().getTime() + data.offset) }
            })
            const view = createTemporaryObject(viewComponent, root)
            const rows = Walk.shown(view, "previousWordRow")
            compare(rows.length, 3)
            compare(Walk.shown(rows[0], "lockedWord").length, data.locked ? 1 : 0)
            compare(Walk.shown(rows[0], "unlockButton").length, data.locked ? 1 : 0)
            compare(Walk.shown(rows[1], "lockedWord").length, 0)
            if (data.locked)
                verify(Walk.shown(rows[0], "blurredWord")[0].layer.enabled)
        }

        function test_definitions() {
            TestEnv.setModel({ gameAnalysisData: { isDone: true, topHundredWords: Walk.words("w", 5) } })
            TestEnv.hold("getDefinition")
            TestEnv.markCalls()
            const view = createTemporaryObject(viewComponent, root)
            const panel3 = panel(view, "top10BestPossibleWords")
            const rows = Walk.shown(view, "bestWordRow")
            const line = row => findChild(row, "wordLine")

            mouseClick(line(rows[3]))
            compare(panel3.fourthWordDef, "loading...")
            compare(Walk.shown(rows[3], "definitionSpinner").length, 1)
            compare([panel3.topWordDef, panel3.secondWordDef, panel3.thirdWordDef, panel3.fifthWordDef], ["", "", "", ""])
            compare(TestEnv.calls()[0].name, "getDefinition")
            compare(TestEnv.calls()[0].data, { word: "w3" })

            verify(TestEnv.completePending("getDefinition", "a lamp"))
            tryCompare(panel3, "fourthWordDef", "a lamp")
            compare(Walk.shown(rows[3], "definitionSpinner").length, 0)
            compare(Walk.shown(rows[3], "wordDefinition")[0].text, "a lamp")
            compare(TestEnv.logCount("Response: a lamp"), 1)

            // Two taps on one row: two requests, the reply that arrives last decides.
            mouseClick(line(rows[0]))
            mouseClick(line(rows[0]))
            compare(TestEnv.pendingCount("getDefinition"), 2)
            verify(TestEnv.completePending("getDefinition", "first"))
            tryCompare(panel3, "topWordDef", "first")
            verify(TestEnv.completePending("getDefinition", "second"))
            tryCompare(panel3, "topWordDef", "second")
            compare(panel3.fourthWordDef, "a lamp")

            // A failed request ends the spinner with the failure's text.
            mouseClick(line(rows[1]))
            verify(TestEnv.failPending("getDefinition", 13, "INTERNAL"))
            tryCompare(panel3, "secondWordDef", "No definition found.")

            // An empty reply shows nothing under the word.
            mouseClick(line(rows[4]))
            verify(TestEnv.completePending("getDefinition", ""))
            tryCompare(panel3, "fifthWordDef", "")
            compare(Walk.shown(rows[4], "definitionSpinner").length, 0)
            compare(Walk.shown(rows[4], "wordDefinition").length, 0)

            // The states stay with their positions when a new analysis replaces the words.
            TestEnv.setModel({ gameAnalysisData: { isDone: true, topHundredWords: Walk.words("x", 5) } })
            compare(panel3.topWordDef, "second")
        }

        function test_boardTiles_data() {
            return [
                { tag: "running game, opted in", optedIn: "true", remaining: 40, typed: "A" },
                { tag: "not opted in", optedIn: "loading", remaining: 40, typed: "" },
                { tag: "game over", optedIn: "true", remaining: 0, typed: "" },
            ]
        }

        function test_boardTiles(data) {
            const letters = Object.assign({}, fullLetters)
            delete letters["Q"]
            TestEnv.setModel({ allRanksArray: [entry("u1", ["cat"], letters)], optedIn: data.optedIn,
                               gameTimeRemaining: data.remaining })
            const view = createTemporaryObject(viewComponent, root)
            const board = Walk.shown(view, "analysisBoard")[0]
            // A letter missing from the map draws disabled; the others keep their status.
            compare(board.row1keys[0].letter, "Q")
            compare(board.row1keys[0].status, "disabled")
            compare(board.row2keys[0].status, "1")
            const tiles = Walk.shown(board, "tileForKey")
            const a = tiles.find(tile => tile.key.letter === "A")
            mouseClick(a.item)
            compare(panel(view, "gameBoardAnalysis").word.text, data.typed)
        }
    }
}
