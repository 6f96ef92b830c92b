import QtQuick
import Lexaro

// The "Edit Profile" label of the own profile's header.
Rectangle {
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: 15
    color: Theme.lightButton

    Text {
        id: label
        anchors.centerIn: parent
        text: "Edit Profile"
        font: Fonts.bold(16)
        color: "white"
    }
}
