import QtQuick
import QtQuick.Layouts
import Lexaro

// A statistics box: a standard group box whose content starts with its title at the leading edge,
// in "GTAmerica-Bold" 18, above what the box holds.
StandardGroupBox {
    id: box

    required property string title
    // Into the title's column, not a nested one: each change of a nested column's wishes makes this
    // column lay out once more, and Qt 6.4 leaves a column stale after two such rounds in a frame.
    default property alias content: column.data

    ColumnLayout {
        id: column
        width: parent.width
        spacing: Theme.standardSpacing

        Text {
            Layout.fillWidth: true
            text: box.title
            textFormat: Text.PlainText
            font: Fonts.bold(18)
            color: "white"
        }
    }
}
