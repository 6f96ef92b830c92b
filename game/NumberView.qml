import QtQuick
import Lexaro

// The red bubble with a letter's points.
Item {
    required property string number

    implicitWidth: 20
    implicitHeight: 20

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.bubbleRed
    }

    Text {
        anchors.centerIn: parent
        text: parent.number
        textFormat: Text.PlainText
        font: Fonts.regular(17)
        color: "white"
    }
}
