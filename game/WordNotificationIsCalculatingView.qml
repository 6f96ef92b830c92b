pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The band between the player's name line and the board, three layers centred over one another:
// what the game loop is doing, the verdict popup, and the typed word in large letters on top.
Item {
    id: view

    required property LexaroVM gameVM
    required property TypedWord word
    // On while the post-game screen is pushed; the game screen creates the view with it on.
    property bool isShowingDetailView: true
    required property LeaderboardVM leaderboardVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    // "loading", "calculating", "postGame", "between" or "running": the first case that holds.
    readonly property string phase: gameVM.model.gameLoading ? "loading"
        : gameVM.model.isCalculatingGameStats ? "calculating"
        : gameVM.model.moveToPostGameStats ? "postGame"
        : gameVM.model.betweenTimeRemaining >= 1 ? "between"
        : "running"
    readonly property Item phaseContent: phaseLoader.item

    function refreshGame() {
        gameVM.warmUpFunctions()
        gameVM.getUserData()
        gameVM.listenLatestGame()
    }

    function openPostGameIfReady() {
        if (gameVM.model.moveToPostGameStats)
            isShowingDetailView = true
    }

    function postGameClosed(showing) {
        if (showing)
            return
        gameVM.setMoveToPostGameStats(false)
        gameVM.listenLatestGame()
    }

    onIsShowingDetailViewChanged: postGameClosed(isShowingDetailView)

    implicitWidth: Math.max(phaseLoader.implicitWidth, popUps.implicitWidth, typedWord.implicitWidth)
    implicitHeight: Math.max(phaseLoader.implicitHeight, popUps.implicitHeight, typedWord.implicitHeight)

    ComponentLoader {
        id: phaseLoader
        anchors.centerIn: parent
        sourceComponent: view.phase === "loading" ? loadingPhase
            : view.phase === "calculating" ? calculatingPhase
            : view.phase === "postGame" ? postGamePhase
            : view.phase === "between" ? betweenPhase
            : null
    }

    PopUps {
        id: popUps
        objectName: "popUps"
        anchors.centerIn: parent
        gameVM: view.gameVM
    }

    // At least 125 points high, then the standard padding: the band keeps its height when empty.
    Item {
        id: typedWord
        anchors.centerIn: parent
        implicitWidth: typedText.implicitWidth + 2 * Theme.standardPadding
        implicitHeight: Math.max(125, typedText.implicitHeight) + 2 * Theme.standardPadding
        width: Math.min(implicitWidth, view.width)
        height: implicitHeight

        Text {
            id: typedText
            objectName: "typedWord"
            anchors.centerIn: parent
            text: view.word.text
            textFormat: Text.PlainText
            font: Fonts.bold(42)
            color: Theme.primaryLabel
        }
    }

    Component {
        id: loadingPhase
        Column {
            objectName: "loadingPhase"
            spacing: 0
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item { width: 1; height: 5 }
            AbstractButton {
                objectName: "refreshGameButton"
                anchors.horizontalCenter: parent.horizontalCenter
                onClicked: view.refreshGame()
                contentItem: Row {
                    spacing: 6
                    SystemImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        color: Theme.purpleAccent
                        pointSize: 17
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Refresh game"
                        color: Theme.purpleAccent
                        font: Fonts.bold(17)
                    }
                }
            }
        }
    }

    Component {
        id: calculatingPhase
        Column {
            objectName: "calculatingPhase"
            spacing: 8
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Calculating game stats"
                color: Theme.primaryLabel
                font: Fonts.bold(22)
            }
            AppearanceAction { onAppeared: view.word.text = "" }
        }
    }

    Component {
        id: postGamePhase
        BetweenGameView {
            objectName: "postGamePhase"
            gameVM: view.gameVM

            NavigationLink {
                // Off at once when the phase moves on: the phase's item goes only in the next turn
                // of the event loop.
                isActive: view.isShowingDetailView && view.phase === "postGame"
                onDeactivated: view.isShowingDetailView = false
                destination: postGameStats
                destinationProperties: () => ({
                    gameVM: view.gameVM,
                    leaderboardVM: view.leaderboardVM,
                    gameID: "",
                    userUid: view.gameVM.model.user.uid,
                    isAutoJoining: view.gameVM.model.user.autoJoin,
                    isPostGameStatsOnly: true,
                    gamesVM: view.gamesVM,
                    statsVM: view.statsVM,
                    autoJoinText: "Joining in",
                    ads: view.ads
                })
                AppearanceAction { onAppeared: view.openPostGameIfReady() }
            }
        }
    }

    Component {
        id: postGameStats
        PostGameStats {}
    }

    Component {
        id: betweenPhase
        BetweenGameView {
            objectName: "betweenPhase"
            gameVM: view.gameVM
            AppearanceAction { onAppeared: view.word.text = "" }
        }
    }
}
