import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: testCase
    name: "LiveModel"

    readonly property LexaroVM vm: TestEnv.gameVM

    Repeater {
        id: keys
        model: testCase.vm.model.row1
        Item { property string label: modelData.letter + "=" + modelData.status }
    }

    function test_recordsReadableFromQml() {
        compare(vm.playersInGame.length, 1)
        compare(vm.deltaArray[0].uid, "loading")
        compare(vm.model.user.type, "Anonymous")
        compare(vm.model.gameAnalysisData.topHundredWords.length, 1)
        compare(vm.model.gameAnalysisData.gameLetters["Q"], "disabled")
        compare(vm.model.ratingObjSummary.ratingObj.username, "")
        const row = vm.keyboardRow2({"A": "3", "S": "doubled"})
        compare(row.length, 9)
        compare(row[1].status, "doubled")
        compare(row[2].status, "disabled")
    }

    function test_boardRowsDriveARepeater() {
        vm.listenLatestGame()
        compare(vm.model.row1.length, 10)
        compare(vm.model.row1[0].letter, "Q")
        tryCompare(keys, "count", 10)
        compare(keys.itemAt(9).label, "P=disabled")
        // A change elsewhere in the model keeps the delegates of an unchanged row.
        const first = keys.itemAt(0)
        vm.setOptedIn("loading")
        compare(vm.model.optedIn, "loading")
        verify(keys.itemAt(0) === first)
        vm.clearWordFeedback()
        verify(keys.itemAt(0) === first)
    }

    // Bindings that count their own evaluations: one on the game clock, one on other fields.
    Item {
        id: probe
        // Never replaced, only its fields change, so reading it makes no binding depend on them.
        readonly property var counts: ({ time: 0, other: 0 })
        readonly property real shownTime: {
            probe.counts.time += 1
            return testCase.vm.model.gameTimeRemaining
        }
        readonly property string shownOther: {
            probe.counts.other += 1
            return testCase.vm.model.user.username + testCase.vm.model.score + testCase.vm.model.optedIn
                   + testCase.vm.model.playedGamesArray.length + testCase.vm.model.row1.length
        }
    }

    // One tick of the game clock re-evaluates the bindings that show the time, and no other.
    function test_clockTickReevaluatesOnlyTheTime() {
        const letters = {}
        for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
            letters[c] = "1"
        TestEnv.startGame(10, letters)
        vm.listenLatestGame()
        tryVerify(() => probe.shownTime === 75)
        wait(0)
        probe.counts.time = 0
        probe.counts.other = 0

        TestEnv.advance(1000)
        compare(vm.model.gameTimeRemaining, 74, "read at once")
        tryCompare(probe, "shownTime", 74)
        wait(0)
        compare(probe.counts.time, 1)
        compare(probe.counts.other, 0)
    }
}
