import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// A full-width box with a symbol and a title side by side, centred and drawn in white, looking as
// the standard group box does: the label of a wide button, e.g.
//     AbstractButton { contentItem: IconLabelBox { icon: "person"; title: "Sign up for an account" } }
// A label, so it takes no presses: a Pane (as the group box is) would keep every tap from the
// button it labels.
Control {
    id: box

    required property string icon
    required property string title
    // The corner radius; a wide button's label asks for rounder corners.
    property real radius: 8

    padding: Theme.standardPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        color: Theme.tertiarySystemBackground
        radius: box.radius
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: 40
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
