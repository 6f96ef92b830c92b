import QtQuick
import Lexaro

// The account screens' wide button label: a white title on "TripleBG", 280 by 45, rounded.
Rectangle {
    required property string title

    implicitWidth: 280
    implicitHeight: 45
    radius: 5
    color: Theme.tripleBG

    Text {
        anchors.centerIn: parent
        text: parent.title
        color: "white"
        font: Fonts.bold(17)
    }
}
