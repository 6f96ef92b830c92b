pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Lexaro

// "Words Played": the viewed player's words of this game, each with its points and percentage.
// Every result entry of that player adds its own block; there is no loading state.
AnalysisPanel {
    id: panel

    required property var allRanksArray
    required property string userUid

    title: "Words Played"
    caption: "Words you played this game"
    first: true

    Repeater {
        model: ResultEntries.ofPlayer(panel.allRanksArray, panel.userUid)

        Column {
            id: entry

            required property var modelData

            objectName: "wordsPlayedBlock"
            spacing: 5
            Layout.fillWidth: true

            Repeater {
                model: entry.modelData.answerArray

                RowLayout {
                    id: answer

                    required property var modelData

                    objectName: "wordsPlayedRow"
                    spacing: Theme.standardSpacing
                    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined

                    EmptyListMark {
                        visible: answer.modelData.word === ""
                    }
                    Text {
                        objectName: "playedWord"
                        visible: answer.modelData.word !== ""
                        text: answer.modelData.word
                        textFormat: Text.PlainText
                        font: Fonts.regular(20)
                        color: Theme.primaryLabel
                    }
                    Badge {
                        objectName: "pointsBadge"
                        visible: answer.modelData.word !== ""
                        name: answer.modelData.value
                        color: "white"
                        textColor: "black"
                        pts: true
                        wordRank: 0
                    }
                    Badge {
                        objectName: "percentBadge"
                        visible: answer.modelData.word !== ""
                        name: answer.modelData.wordPercent
                        color: Theme.systemGray
                        textColor: "black"
                        pts: false
                        wordRank: 0
                    }
                }
            }
        }
    }
}
