pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lexaro

// "Augment Your Words": every longer word that contains a word the player played, with its points.
AnalysisPanel {
    id: panel

    required property LexaroVM gameVM

    readonly property var analysis: gameVM.model.gameAnalysisData
    readonly property var words: analysis.potentialBetterWordsWithUsedWord

    title: "Augment Your Words"
    caption: "Better words that contain the words you played this game"

    Spinner {
        objectName: "loadingSpinner"
        visible: !panel.analysis.isDone
        Layout.fillWidth: true
    }
    EmptyListMark {
        visible: panel.analysis.isDone && panel.words.length === 0
        Layout.fillWidth: true
    }
    Repeater {
        model: panel.analysis.isDone ? panel.words : []

        Text {
            required property var modelData

            objectName: "betterWordRow"
            text: modelData.word + ": " + modelData.value + "pts from " + modelData.from
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: Fonts.regular(20)
            color: Theme.primaryLabel
            Layout.fillWidth: true
        }
    }
}
