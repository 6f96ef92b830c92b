import QtQuick
import QtQuick.Layouts
import Lexaro

// A full-width box with a symbol and a title side by side, centred and drawn in white, on the
// standard group-box background: the label of a wide button, e.g.
//     IconLabelBox { Layout.fillWidth: true; icon: "person"; title: "Sign up for an account" }
Rectangle {
    id: box

    required property string icon
    required property string title

    implicitWidth: row.implicitWidth + 2 * Theme.standardPadding
    implicitHeight: 40 + 2 * Theme.standardPadding
    radius: 8
    color: Theme.secondarySystemBackground

    Item {
        anchors.fill: parent
        anchors.margins: Theme.standardPadding
        clip: true

        RowLayout {
            id: row
            anchors.centerIn: parent
            height: 40
            spacing: Theme.standardSpacing

            SystemImage {
                objectName: "iconLabelImage"
                Layout.alignment: Qt.AlignVCenter
                name: box.icon
                color: "white"
                pointSize: 18
            }
            Text {
                objectName: "iconLabelTitle"
                Layout.alignment: Qt.AlignVCenter
                text: box.title
                color: "white"
                font: Fonts.bold(18)
            }
        }
    }
}
