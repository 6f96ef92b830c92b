import QtQuick
import Lexaro

// The legend of the percentage badge.
Row {
    spacing: 3

    Badge {
        anchors.verticalCenter: parent.verticalCenter
        name: 5
        color: Theme.systemGray
        textColor: "black"
        pts: false
        wordRank: 0
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: " = In the top 5% of all possible words"
        font: Fonts.regular(14)
        color: Theme.systemGray
    }
}
