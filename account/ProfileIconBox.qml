import QtQuick
import Lexaro

// A full-width box of a symbol and a title in white, 40 high, in the standard group box.
Rectangle {
    id: box

    required property string icon
    required property string title

    implicitWidth: row.implicitWidth + 2 * Theme.standardPadding
    implicitHeight: 40 + 2 * Theme.standardPadding
    radius: 8
    color: "#2c2c2e"

    Item {
        x: Theme.standardPadding
        y: Theme.standardPadding
        width: box.width - 2 * Theme.standardPadding
        height: 40
        clip: true
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Theme.standardSpacing
            SystemImage {
                anchors.verticalCenter: parent.verticalCenter
                name: box.icon
                color: "white"
                pointSize: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: box.title
                font: Fonts.bold(18)
                color: "white"
            }
        }
    }
}
