import QtQuick
import Lexaro

// The "Loading" spinner shown while no player is signed in.
Column {
    spacing: Theme.standardSpacing

    Spinner {
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Loading"
        color: Theme.systemGray
    }
}
