pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lexaro

// The "Game History" box of a profile: the three newest games of the list it is given, each
// opening its post-game screen, and "See All Games" to the full history; "No games played!" or a
// spinner while there is nothing to list.
Item {
    id: viewer

    required property PastGamesVM pastGamesVM
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property var gameObjectsArrayAsStructs
    required property string userUid
    required property StatsViewModel statsVM
    required property ViewController2 ads

    readonly property string firstTopWord: gameObjectsArrayAsStructs.length > 0
                                           ? gameObjectsArrayAsStructs[0].yourTopWord : ""
    readonly property bool single: gameObjectsArrayAsStructs.length === 1
    // "none", "loading" or "games".
    readonly property string boxState: single && firstTopWord === "nogamesplayed" ? "none"
                                   : single && firstTopWord === "loading..." ? "loading" : "games"
    readonly property bool linksToHistory: firstTopWord !== "nogamesplayed" && firstTopWord !== "loading..."
    property bool showsHistory: false

    implicitHeight: box.height

    PostGameLink {
        id: postGameLink
        gameVM: viewer.gameVM
        leaderboardVM: viewer.leaderboardVM
        gamesVM: viewer.pastGamesVM
        statsVM: viewer.statsVM
        ads: viewer.ads
    }

    NavigationLink {
        isActive: viewer.showsHistory
        onDeactivated: viewer.showsHistory = false
        destination: Component {
            PastGames {
                pastGamesVM: viewer.pastGamesVM
                gameVM: viewer.gameVM
                leaderboardVM: viewer.leaderboardVM
                userUid: viewer.userUid
                statsVM: viewer.statsVM
                gamesShown: 100
                ads: viewer.ads
            }
        }
    }

    StandardGroupBox {
        id: box
        width: viewer.width

        Column {
            id: content
            width: parent.width
            spacing: Theme.standardSpacing

            Text {
                text: "Game History"
                font: Fonts.bold(18)
                color: Theme.primaryLabel
            }

            Text {
                objectName: "noGamesText"
                visible: viewer.boxState === "none"
                padding: Theme.standardPadding
                text: "No games played!"
                font: Fonts.regular(18)
                color: Theme.primaryLabel
            }

            Column {
                objectName: "loadingIndicator"
                visible: viewer.boxState === "loading"
                anchors.horizontalCenter: parent.horizontalCenter
                padding: Theme.standardPadding
                spacing: 4
                Spinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: Theme.systemGray
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "loading"
                    font.pixelSize: 17
                    color: Theme.systemGray
                }
            }

            Repeater {
                objectName: "recentRows"
                model: viewer.boxState === "games" ? Math.min(3, viewer.gameObjectsArrayAsStructs.length) : 0

                AbstractButton {
                    id: row
                    required property int index
                    // A row about to go while the list shrinks still reads its place once.
                    readonly property gameObject game: viewer.gameObjectsArrayAsStructs[index]
                                                       ?? viewer.gameObjectsArrayAsStructs[0]
                    objectName: "recentRow"
                    width: content.width
                    padding: Theme.standardPadding
                    onClicked: postGameLink.open(game.gameID, game.uid)
                    background: Rectangle {
                        radius: 8
                        color: Theme.darkBG
                    }
                    contentItem: GameRowLines {
                        game: row.game
                        ageText: Figures.ownRelativeTime(row.game.secondAgo)
                    }
                }
            }

            AbstractButton {
                objectName: "seeAllGamesLink"
                visible: viewer.linksToHistory
                anchors.horizontalCenter: parent.horizontalCenter
                padding: Theme.standardPadding
                onClicked: viewer.showsHistory = true
                background: null
                contentItem: Row {
                    spacing: Theme.standardSpacing
                    SystemImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "clock.arrow.circlepath"
                        color: Theme.purpleAccent
                        pointSize: 18
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "See All Games"
                        font: Fonts.bold(18)
                        color: Theme.purpleAccent
                    }
                }
            }
        }
    }
}
