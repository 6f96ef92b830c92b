pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// One player's statistics block: the best word of all time, the player's place among the rows
// around it, the most used words and the rating over the last games. It loads that player's data
// when it appears; the page that shows it puts `refreshButton` in its toolbar.
Item {
    id: block

    property bool isActive: false
    property string navigateTo: ""
    required property bool isGlobalStats
    required property bool dividerLine
    required property string userUid
    required property string uid
    required property LeaderboardVM leaderboardVM
    required property StatsViewModel statsVM
    required property int rank
    required property int totalPlayers
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    property string selectedTab: "One"
    required property ViewController2 ads

    // The toolbar's "Refresh" button for the page that shows the block.
    readonly property Component refreshButton: Component {
        AbstractButton {
            objectName: "statsRefreshButton"
            onClicked: block.refresh()
            contentItem: Row {
                spacing: 4
                SystemImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.clockwise"
                    color: "white"
                    pointSize: 17
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Refresh"
                    color: "white"
                    font.pixelSize: 17
                }
            }
        }
    }

    function appear() {
        if (userUid !== uid)
            statsVM.refreshPersonalStats(userUid)
        statsVM.loadPersonalStats(userUid)
        statsVM.loadRatingHistory(userUid)
        leaderboardVM.listenLeaderboard(userUid)
    }

    // The toolbar button's action; the leaderboard listener is left as it is.
    function refresh() {
        statsVM.loadRatingHistory(userUid)
        statsVM.refreshPersonalStats(userUid)
        statsVM.loadStatsSummary(userUid)
        Haptics.heavy()
    }

    // The block's own pull action. It holds no scrolling area, so nothing reaches it: pulling the
    // page that embeds it runs that page's action.
    function pullRefresh() {
        statsVM.loadRatingHistory(userUid)
        statsVM.refreshPersonalStats(userUid)
        statsVM.loadStatsSummary(userUid)
        leaderboardVM.listenLeaderboard(userUid)
    }

    implicitHeight: column.implicitHeight
    implicitWidth: column.implicitWidth

    AppearanceAction { onAppeared: block.appear() }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right }
        spacing: Theme.standardSpacing

        Item {
            Layout.preferredHeight: 10
        }

        FrequencyChartLoaded {
            objectName: "bestWordBox"
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.standardPadding
            title: "Best word of all time"
            statsVM: block.statsVM
            userUid: block.userUid
            uid: block.uid
            leaderboardVM: block.leaderboardVM
            gameVM: block.gameVM
            gamesVM: block.gamesVM
            ads: block.ads
        }

        RankChart {
            objectName: "rankBox"
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.standardPadding
            title: "Global rank"
            rank: {
                void block.leaderboardVM.leaderboardArrayAsStructs
                return StatsLayout.rankPosition(block.leaderboardVM, block.userUid)
            }
            totalUsers: block.leaderboardVM.leaderboardArrayAsStructs.length
            leaderboardVM: block.leaderboardVM
            statsVM: block.statsVM
            gameVM: block.gameVM
            gamesVM: block.gamesVM
            ads: block.ads
            userUid: block.userUid
            uid: block.uid
        }

        FrequencyChart {
            objectName: "frequencyBox"
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.standardPadding
            title: "Top 5 most used words"
            statsVM: block.statsVM
            userUid: block.userUid
            uid: block.uid
        }

        StatViewRatingChart {
            objectName: "ratingChartBox"
            Layout.fillWidth: true
            title: "Rating"
            leaderboardVM: block.leaderboardVM
            statsVM: block.statsVM
            userUid: block.userUid
            uid: block.uid
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
