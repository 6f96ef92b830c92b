pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Lexaro

// "Game History": a player's past games, newest first, each row opening its post-game screen. The
// signed-in player's own history is kept live by the own-games listener and lists `gamesShown`
// games, 50 more per "Show more"; another player's is read again each time the screen is shown
// and lists at most 50.
Item {
    id: screen

    required property PastGamesVM pastGamesVM
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property string userUid
    required property StatsViewModel statsVM
    // How many own games are listed; the openers start it at 100.
    property int gamesShown: 100
    required property ViewController2 ads

    readonly property string navigationTitle: "Game History"
    readonly property string signedInUid: AuthViewModel.hasUser ? AuthViewModel.userUid : ""
    readonly property bool isOwn: signedInUid === userUid
    readonly property var games: isOwn ? pastGamesVM.gameObjectsArrayAsStructs : pastGamesVM.gameObjectsArrayAsStructsAny
    readonly property bool noGames: isOwn && games.length === 1 && games[0].yourTopWord === "nogamesplayed"
    readonly property int rowCount: noGames ? 0 : Math.min(games.length, isOwn ? Math.max(0, gamesShown) : 50)
    readonly property bool showsMore: isOwn && !noGames && gamesShown < games.length
    readonly property Flickable scrollView: scroll

    function refresh() {
        if (isOwn)
            pastGamesVM.getGames()
        else
            pastGamesVM.getGamesAny(userUid)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.darkBG
    }

    PostGameLink {
        id: postGameLink
        gameVM: screen.gameVM
        leaderboardVM: screen.leaderboardVM
        gamesVM: screen.pastGamesVM
        statsVM: screen.statsVM
        ads: screen.ads
    }

    Flickable {
        id: scroll
        objectName: "historyScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}

        AppearanceAction {
            onAppeared: if (!screen.isOwn) screen.pastGamesVM.getGamesAny(screen.userUid)
        }

        Column {
            id: column
            x: Theme.standardPadding
            width: scroll.width - 2 * Theme.standardPadding
            spacing: Theme.standardSpacing

            Text {
                objectName: "noGamesText"
                visible: screen.noGames
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No games played"
                font.pixelSize: 17
                color: Theme.primaryLabel
            }

            Repeater {
                objectName: "historyRows"
                model: screen.rowCount

                AbstractButton {
                    id: row
                    required property int index
                    // A row about to go while the list shrinks still reads its place once.
                    readonly property gameObject game: screen.games[index] ?? screen.games[0]
                    objectName: "historyRow"
                    width: column.width
                    onClicked: postGameLink.open(game.gameID, game.uid)

                    contentItem: GameRowLines {
                        game: row.game
                        ageText: screen.isOwn ? Figures.ownRelativeTime(row.game.secondAgo)
                                              : Figures.otherRelativeTime(row.game.secondAgo)
                        bestWordLead: screen.isOwn ? "Best word: " : "Your best word: "
                    }
                    padding: Theme.standardPadding
                    // Own rows sit in the standard group box; another player's are outlined.
                    background: Rectangle {
                        radius: screen.isOwn ? 8 : 5
                        color: screen.isOwn ? Theme.secondarySystemBackground : "transparent"
                        border.width: screen.isOwn ? 0 : 1
                        border.color: Theme.letterGray
                    }
                }
            }

            AbstractButton {
                objectName: "showMoreButton"
                visible: screen.showsMore
                anchors.horizontalCenter: parent.horizontalCenter
                onClicked: screen.gamesShown += 50
                contentItem: Text {
                    text: "Show more"
                    font.pixelSize: 17
                    color: Theme.purpleAccent
                }
            }

            // Room below the list: five paddings under "Show more", two otherwise.
            Item {
                width: 1
                height: (screen.showsMore ? 5 : 2) * Theme.standardPadding
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        onRefresh: screen.refresh()
    }
}
