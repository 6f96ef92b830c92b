import QtQuick
import QtQuick.Layouts
import Lexaro

// A word and its points on one line, "word:" at the leading edge and "Npts" at the trailing edge,
// each inset by two standard paddings.
RowLayout {
    id: row

    required property string word
    required property real value

    spacing: Theme.standardSpacing

    Text {
        objectName: "wordText"
        text: row.word + ":"
        textFormat: Text.PlainText
        leftPadding: 2 * Theme.standardPadding
        font: Fonts.regular(20)
        color: Theme.primaryLabel
    }
    Item {
        Layout.fillWidth: true
    }
    Text {
        objectName: "valueText"
        text: row.value + "pts"
        textFormat: Text.PlainText
        rightPadding: 2 * Theme.standardPadding
        font: Fonts.regular(20)
        color: Theme.primaryLabel
    }
}
