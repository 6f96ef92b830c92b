pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Lexaro

// The "Global rank" box: the leaderboard rows around the shown player's place, that player's row
// on grey, or a notice while the player has no place.
StatsBox {
    id: chart

    required property int rank
    required property int totalUsers
    required property LeaderboardVM leaderboardVM
    required property StatsViewModel statsVM
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property ViewController2 ads
    required property string userUid
    required property string uid

    Spinner {
        objectName: "progress"
        visible: chart.statsVM.statsSummaryLoading
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: Theme.standardPadding
    }

    Text {
        objectName: "noRank"
        visible: !chart.statsVM.statsSummaryLoading && chart.rank < 1
        Layout.margins: Theme.standardPadding
        text: "Play 5 games to receive a rank."
        color: "white"
        font.pixelSize: 17
    }

    ColumnLayout {
        objectName: "rankTable"
        visible: !chart.statsVM.statsSummaryLoading && chart.rank >= 1
        Layout.fillWidth: true
        Layout.bottomMargin: Theme.standardPadding
        spacing: 0

        LeaderboardHeader {
            Layout.fillWidth: true
            placeWidth: 30
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.standardSpacing

            Repeater {
                model: {
                    void chart.leaderboardVM.leaderboardArrayAsStructs
                    void chart.leaderboardVM.yourIndex
                    return chart.rank >= 1 ? StatsLayout.rankWindowRows(chart.leaderboardVM) : []
                }

                LeaderboardEntryRow {
                    required property var modelData
                    objectName: "rankRow"
                    Layout.fillWidth: true
                    placeWidth: 30
                    rowIndex: modelData.index
                    row: modelData.row
                    marked: modelData.row.uid === chart.userUid
                }
            }
        }
    }
}
