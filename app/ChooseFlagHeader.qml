import QtQuick
import Lexaro

// The flag picker's list header, "Choose a flag", as wide as the list.
Column {
    width: ListView.view ? ListView.view.width : 0
    bottomPadding: 3
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: Theme.standardPadding
        text: "Choose a flag"
        color: Theme.primaryLabel
        font: Fonts.bold(32)
    }
}
