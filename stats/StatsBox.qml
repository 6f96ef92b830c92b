import QtQuick
import QtQuick.Layouts
import Lexaro

// A statistics box: a group box whose content starts with its title at the leading edge, in
// "GTAmerica-Bold" 18, above what the box holds.
Rectangle {
    id: box

    required property string title
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 2 * Theme.standardPadding
    radius: 10
    color: "#2c2c2e"

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: Theme.standardPadding }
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
