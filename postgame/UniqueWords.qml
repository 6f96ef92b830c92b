pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lexaro

// "Unique Words": the words of this game the player had never played before.
AnalysisPanel {
    id: panel

    required property LexaroVM gameVM

    readonly property var analysis: gameVM.model.gameAnalysisData
    readonly property var words: analysis.uniqueWords

    title: "Unique Words"
    caption: "Words you've never played before"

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

            objectName: "uniqueWordRow"
            text: modelData.word
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: Fonts.regular(20)
            color: Theme.primaryLabel
            Layout.fillWidth: true
        }
    }
}
