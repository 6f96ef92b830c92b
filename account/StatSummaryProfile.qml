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
                    destination: uniqueWordsPage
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

            // The indicators stay hidden; a fading edge shows that more tiles lie that way.
            EdgeFade {
                objectName: "tileStripMoreBefore"
                x: strip.contentX
                height: tiles.height
                visible: strip.contentX > 0
                towardsLeft: true
            }
            EdgeFade {
                objectName: "tileStripMoreAfter"
                x: strip.contentX + strip.width - width
                height: tiles.height
                visible: strip.contentX + strip.width < strip.contentWidth - 1
                towardsLeft: false
            }

            // A mouse has no sideways swipe: its wheel scrolls the row while the row can move, and
            // the page once it cannot. Presses go through to the tiles.
            MouseArea {
                objectName: "tileStripWheel"
                x: strip.contentX
                width: strip.width
                height: strip.height
                acceptedButtons: Qt.NoButton
                onWheel: wheel => {
                    const pixels = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.pixelDelta.y
                    const angle = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y
                    const to = Math.max(0, Math.min(strip.contentWidth - strip.width,
                                                    strip.contentX - (pixels !== 0 ? pixels : angle / 2)))
                    wheel.accepted = to !== strip.contentX
                    strip.contentX = to
                }
            }
        }
    }

    component EdgeFade: Rectangle {
        id: fade
        required property bool towardsLeft
        width: 28
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: fade.towardsLeft ? Theme.tertiarySystemBackground : "transparent" }
            GradientStop { position: 1; color: fade.towardsLeft ? "transparent" : Theme.tertiarySystemBackground }
        }
    }

    Component {
        id: uniqueWordsPage
        UniqueWordList {
            pastGamesVM: row.pastGamesVM
            userUid: row.userUid
            searchText: ""
            statsVM: row.statsVM
            uid: row.uid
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
            // The loaded page cannot be named here either, so its title is looked up by name.
            readonly property string navigationTitle: {
                const title = "navigationTitle"
                return board.item ? board.item[title] : ""
            }
            Rectangle {
                anchors.fill: parent
                color: Theme.darkBG
            }
            // Loaded by name: its rows open profiles, which hold these tiles, and QML files cannot
            // name each other in a circle.
            Loader {
                id: board
                anchors.fill: parent
                Component.onCompleted: setSource("LeaderboardView.qml", {
                    leaderboardVM: row.leaderboardVM,
                    gameVM: row.gameVM,
                    gamesVM: row.pastGamesVM,
                    statsVM: row.statsVM,
                    ads: row.ads
                })
            }
        }
    }

    // A tile that opens its destination.
    component TileLink: AbstractButton {
        id: link
        required property string stat
        required property string image
        required property Component destination
        property bool isActive: false

        objectName: "tile" + stat.replace(" ", "")
        padding: 0
        background: null
        onClicked: isActive = true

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
