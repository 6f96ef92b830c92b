pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lexaro

// "Board Analysis": how many words the board allows, and the board as the viewed player saw it,
// one per result entry of that player. A letter missing from the entry's map draws disabled. The
// tiles stay live game tiles, but they type into this panel's own word, which nothing shows.
AnalysisPanel {
    id: panel

    required property LexaroVM gameVM
    required property var allRanksArray
    required property string userUid
    readonly property TypedWord word: TypedWord {}

    title: "Board Analysis"
    caption: "All possibilities of the game board"

    Text {
        objectName: "possibleWordsCount"
        text: "There are " + panel.gameVM.model.boardAnalysis.numberPossibleWords + " total possible words"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Fonts.regular(20)
        color: Theme.primaryLabel
        Layout.fillWidth: true
    }
    Repeater {
        // Only the viewed player's entries: a board for each of a thousand players would stall the screen.
        model: ResultEntries.ofPlayer(panel.allRanksArray, panel.userUid)

        KeyboardViewRef {
            required property var modelData

            objectName: "analysisBoard"
            row1keys: panel.gameVM.keyboardRow1(modelData.gameLetters)
            row2keys: panel.gameVM.keyboardRow2(modelData.gameLetters)
            row3keys: panel.gameVM.keyboardRow3(modelData.gameLetters)
            word: panel.word
            gameVM: panel.gameVM
            Layout.fillWidth: true
        }
    }
}
