pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lexaro

// The profile's row of four statistic tiles, scrolling sideways when it does not fit: unique words
// (to the word list), total games (to the game history), rating and rank (both to the monthly
// leaderboard).
Column {
    id: row

    required property PastGamesVM pastGamesVM
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    // The signed-in player's id, and the shown player's.
    required property string uid
    required property string userUid
    required property StatsViewModel statsVM
    required property ViewController2 ads

    spacing: 5

    StandardGroupBox {
        id: box
        width: row.width

        Flickable {
            id: strip
            objectName: "tileStrip"
            width: parent.width
            implicitHeight: tiles.height
            height: tiles.height
            contentWidth: tiles.width
            contentHeight: tiles.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: tiles
                spacing: 20

                TileLink {
                    stat: "Unique Words"
                    image: "pencil"
                }
                TileLink {
                    stat: "Total Games"
                    image: "sum"
                    destination: historyPage
                }
                TileLink {
                    stat: "Rating"
                    image: "plus.slash.minus"
                    destination: leaderboardPage
                }
                TileLink {
                    stat: "Rank"
                    image: "chart.bar"
                    destination: leaderboardPage
                }
            }
        }
    }

    Component {
        id: historyPage
        PastGames {
            pastGamesVM: row.pastGamesVM
            gameVM: row.gameVM
            leaderboardVM: row.leaderboardVM
            userUid: row.userUid
            statsVM: row.statsVM
            gamesShown: 100
            ads: row.ads
        }
    }

    Component {
        id: leaderboardPage
        Item {
            readonly property string navigationTitle: board.navigationTitle
            Rectangle {
                anchors.fill: parent
                color: Theme.darkBG
            }
            LeaderboardView {
                id: board
                anchors.fill: parent
                leaderboardVM: row.leaderboardVM
                gameVM: row.gameVM
                gamesVM: row.pastGamesVM
                statsVM: row.statsVM
                ads: row.ads
            }
        }
    }

    // A tile that opens its destination, if it has one yet.
    component TileLink: AbstractButton {
        id: link
        required property string stat
        required property string image
        property Component destination: null
        property bool isActive: false

        objectName: "tile" + stat.replace(" ", "")
        padding: 0
        background: null
        onClicked: if (destination) isActive = true

        contentItem: StatSummary {
            pastGamesVM: row.pastGamesVM
            gameVM: row.gameVM
            leaderboardVM: row.leaderboardVM
            statsVM: row.statsVM
            stat: link.stat
            image: link.image
            userUid: row.userUid
            uid: row.uid
        }

        NavigationLink {
            isActive: link.isActive
            onDeactivated: link.isActive = false
            destination: link.destination
        }
    }
}
