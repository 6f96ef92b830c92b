import QtQuick
import Lexaro

// A group box drawn on a rounded gradient from "LightPurple" at the top to "DarkPurple" at the
// bottom: its label (if any) in the headline font at the leading edge, then its content.
Item {
    id: box

    property string label
    default property alias content: body.data

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    Rectangle {
        objectName: "gradientBackground"
        anchors.fill: parent
        radius: 15
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.lightPurple }
            GradientStop { position: 1; color: Theme.darkPurple }
        }
    }

    Column {
        id: stack
        width: box.width
        spacing: box.label === "" ? 0 : Theme.standardSpacing

        Text {
            visible: box.label !== ""
            text: box.label
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.primaryLabel
        }
        Column {
            id: body
            width: box.width
        }
    }
}
