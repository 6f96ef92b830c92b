import QtQuick
import Lexaro

// The busy twin of ButtonLabel: the spinner in the same box, so it takes the label's place exactly.
Rectangle {
    property bool shouldAnimate: true

    implicitWidth: 280
    implicitHeight: 45
    radius: 5
    color: Theme.tripleBG

    ActIndSignin {
        objectName: "busySpinner"
        anchors.centerIn: parent
        height: 37
        width: 37
        color: "white"
        shouldAnimate: parent.shouldAnimate
    }
}
