pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// One player's result in one finished game. `gameID` "" means the game just played. Each time the
// screen comes into view it loads the game's rating changes, results, the player's rating outcome
// and analysis. The signed-in player's own result in the game flow shows at once, with the
// auto-join switch; any other result shows once the results hold that player.
Item {
    id: screen

    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property string gameID
    required property string userUid
    // Starts from the caller's value, then follows the switch.
    required property bool isAutoJoining
    required property bool isPostGameStatsOnly
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    // Starts from the caller's value; "Joining in" or "Auto join?".
    required property string autoJoinText
    required property ViewController2 ads

    readonly property bool isOwn: userUid === gameVM.model.user.uid
    // The result entry of the viewed player, or null while the results do not hold them.
    readonly property var entry: ResultEntries.ofPlayer(gameVM.model.allRanksArray, userUid)[0] ?? null
    readonly property bool showsAutoJoin: isOwn && isPostGameStatsOnly
    readonly property bool showsContent: showsAutoJoin || entry !== null
    readonly property string navigationTitle: isOwn ? (showsContent ? "Game Stats" : "")
                                                    : entry !== null ? entry.username : ""
    readonly property Component trailingToolbar: showsAutoJoin ? autoJoinToolbar : null
    readonly property Item content: contentLoader.item

    function loadPostGameData() {
        gameVM.listenRatingChanges(gameID)
        gameVM.getGameResults(gameID, userUid)
        gameVM.getRatingForGame(gameID, userUid)
        gameVM.getGameAnalysis(gameID, userUid)
    }

    function autoJoinTextFor(on) {
        return on ? "Joining in" : "Auto join?"
    }

    function autoJoinChanged(on) {
        isAutoJoining = on
        gameVM.setAutoJoin(on)
        autoJoinText = autoJoinTextFor(on)
    }

    AppearanceAction {
        onAppeared: screen.loadPostGameData()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.darkBG
    }

    ComponentLoader {
        id: contentLoader
        anchors.fill: parent
        active: screen.showsContent
        sourceComponent: PostGameStatsContent {
            gameVM: screen.gameVM
            allRanksArray: screen.gameVM.model.allRanksArray
            gameID: screen.gameID
            leaderboardVM: screen.leaderboardVM
            userUid: screen.userUid
            isPostGameStatsOnly: screen.isPostGameStatsOnly
            gamesVM: screen.gamesVM
            statsVM: screen.statsVM
            ads: screen.ads
        }
    }

    BannerSlot {
        gameVM: screen.gameVM
        gamesVM: screen.gamesVM
        statsVM: screen.statsVM
    }

    Component {
        id: autoJoinToolbar

        ColumnLayout {
            objectName: "autoJoinToolbar"
            spacing: 0

            Component.onCompleted: screen.autoJoinText = screen.autoJoinTextFor(screen.isAutoJoining)

            TintedSwitch {
                objectName: "autoJoinSwitch"
                checked: screen.isAutoJoining
                tint: Theme.named("switch")
                Accessible.name: "Auto Join"
                onToggled: screen.autoJoinChanged(checked)
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                objectName: "autoJoinText"
                text: screen.autoJoinText + " " + screen.gameVM.model.betweenTimeRemaining
                font: Fonts.bold(10)
                color: Theme.primaryLabel
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
