import QtQuick
import Lexaro
import StatsTest

// The screens of the screenshot harness over the seeded store: "leaderboard", "stats" (a page with
// the statistics block of the signed-in player) or "words" (that player's unique words).
Rectangle {
    id: root

    required property string screen
    required property string uid

    color: Theme.darkBG

    NavigationStack {
        anchors.fill: parent
        animated: false
        initialItem: root.screen === "leaderboard" ? leaderboard : root.screen === "stats" ? stats : words
    }

    Component {
        id: leaderboard
        LeaderboardView {
            leaderboardVM: StatsTest.leaderboardVM
            gameVM: StatsTest.gameVM
            gamesVM: StatsTest.gamesVM
            statsVM: StatsTest.statsVM
            ads: StatsTest.ads
        }
    }

    Component {
        id: stats
        Flickable {
            readonly property string navigationTitle: "Profile"
            readonly property Component trailingToolbar: block.refreshButton
            contentHeight: block.implicitHeight
            Stats {
                id: block
                x: Theme.standardPadding
                width: parent.width - 2 * Theme.standardPadding
                isGlobalStats: false
                dividerLine: false
                userUid: root.uid
                uid: root.uid
                leaderboardVM: StatsTest.leaderboardVM
                statsVM: StatsTest.statsVM
                rank: 0
                totalPlayers: 0
                gameVM: StatsTest.gameVM
                gamesVM: StatsTest.gamesVM
                ads: StatsTest.ads
            }
        }
    }

    Component {
        id: words
        UniqueWordList {
            readonly property string navigationTitle: "Unique Words"
            pastGamesVM: StatsTest.gamesVM
            userUid: root.uid
            statsVM: StatsTest.statsVM
            uid: root.uid
        }
    }
}
