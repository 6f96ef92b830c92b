import QtQuick
import Lexaro

// One row of the played-words list: the word, its points badge and its rank-or-percentage badge.
Row {
    id: row

    required property var playedWordStruct
    property color wordColor: Theme.primaryLabel
    property color pointsColor: "white"
    property color rankColor: Theme.systemGray
    property color rankTextColor: "black"
    property bool rankOutlined: false

    spacing: 3

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: row.playedWordStruct.word + ":"
        textFormat: Text.PlainText
        font: Fonts.bold(20)
        color: row.wordColor
    }
    Badge {
        objectName: "pointsBadge"
        anchors.verticalCenter: parent.verticalCenter
        name: row.playedWordStruct.points
        color: row.pointsColor
        textColor: "black"
        pts: true
        wordRank: row.playedWordStruct.rank
    }
    Badge {
        objectName: "rankBadge"
        anchors.verticalCenter: parent.verticalCenter
        name: row.playedWordStruct.percent
        color: row.rankColor
        textColor: row.rankTextColor
        pts: false
        wordRank: row.playedWordStruct.rank

        Rectangle {
            visible: row.rankOutlined
            anchors.fill: parent
            anchors.margins: -0.5
            radius: 3
            color: "transparent"
            border.width: 1
            border.color: Theme.systemGray
        }
    }
}
