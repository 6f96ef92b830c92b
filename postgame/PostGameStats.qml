import QtQuick
import QtQuick.Controls
import Lexaro

// The post-game screen of one player's game. `gameID` "" means the game just played. Each time
// it comes into view it loads the game's rating changes, results, rating outcome and analysis.
Item {
    id: screen

    property LexaroVM gameVM
    property LeaderboardVM leaderboardVM
    property string gameID
    property string userUid
    // Initial values of the screen's own auto-join state and its text.
    property bool isAutoJoining
    property bool isPostGameStatsOnly
    property PastGamesVM gamesVM
    property StatsViewModel statsVM
    property string autoJoinText
    property ViewController2 ads

    property string navigationTitle
    readonly property bool showsOwnGameOnly: isPostGameStatsOnly && gameVM !== null
                                             && userUid === gameVM.model.user.uid
    property Component trailingToolbar: showsOwnGameOnly ? autoJoinToolbar : null

    function setAutoJoining(on) {
        isAutoJoining = on
        gameVM.setAutoJoin(on)
        autoJoinText = on ? "Joining in" : "Auto join?"
    }

    AppearanceAction {
        onAppeared: {
            screen.gameVM.listenRatingChanges(screen.gameID)
            screen.gameVM.getGameResults(screen.gameID, screen.userUid)
            screen.gameVM.getRatingForGame(screen.gameID, screen.userUid)
            screen.gameVM.getGameAnalysis(screen.gameID, screen.userUid)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.darkBG
    }

    Flickable {
        anchors.fill: parent
        contentHeight: block.implicitHeight + 2 * Theme.standardPadding
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: block
            x: Theme.standardPadding
            y: Theme.standardPadding
            width: parent.width - 2 * Theme.standardPadding
            visible: screen.showsOwnGameOnly

            TitleName {
                objectName: "resultTitle"
                title: "Game Stats"
            }
        }
    }

    Component {
        id: autoJoinToolbar
        Row {
            spacing: 6
            Switch {
                objectName: "autoJoinSwitch"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "Auto Join"
                checked: screen.isAutoJoining
                onToggled: screen.setAutoJoining(checked)
            }
            Text {
                objectName: "autoJoinText"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.autoJoinText + " " + screen.gameVM.model.betweenTimeRemaining
                color: Theme.primaryLabel
                font.pixelSize: 17
            }
        }
    }
}
