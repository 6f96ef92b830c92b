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
        compare(keys.count, 10)
        compare(keys.itemAt(9).label, "P=disabled")
        // A change elsewhere in the model keeps the delegates of an unchanged row.
        const first = keys.itemAt(0)
        vm.setOptedIn("loading")
        compare(vm.model.optedIn, "loading")
        verify(keys.itemAt(0) === first)
        vm.clearWordFeedback()
        verify(keys.itemAt(0) === first)
    }
}
