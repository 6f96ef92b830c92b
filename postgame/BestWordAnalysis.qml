import QtQuick
import QtQuick.Layouts
import Lexaro

// "Best Word": who played the game's best word, and which; shows the results as they stand.
AnalysisPanel {
    id: panel

    required property LexaroVM gameVM

    readonly property var best: gameVM.model.bestWordAnalysis

    title: "Best Word"
    caption: "Who had the best word this game"

    Text {
        objectName: "bestWordText"
        text: panel.best.bestWordUsername + " played the best word this game: " + panel.best.bestWord + " for "
              + panel.best.bestWordPoints + "pts"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: Fonts.regular(20)
        color: Theme.primaryLabel
        Layout.fillWidth: true
    }
}
