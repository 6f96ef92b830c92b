import QtQuick
import QtQuick.Layouts
import Lexaro

// A statistics box: a standard group box whose content starts with its title at the leading edge,
// in "GTAmerica-Bold" 18, above what the box holds.
StandardGroupBox {
    id: box

    required property string title
    default property alias content: body.data

    ColumnLayout {
        width: parent.width
        spacing: Theme.standardSpacing

        Text {
            Layout.fillWidth: true
            text: box.title
            textFormat: Text.PlainText
            font: Fonts.bold(18)
            color: "white"
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: Theme.standardSpacing
        }
    }
}
