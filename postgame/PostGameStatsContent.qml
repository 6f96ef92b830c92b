import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The sections of a post-game screen in one scrolling column: the summary with the game's date,
// the scoreboard, the analysis and, on phones, the share button; confetti over it all when the
// player did well in the game just played.
Item {
    id: content

    required property LexaroVM gameVM
    required property var allRanksArray
    required property string gameID
    required property LeaderboardVM leaderboardVM
    required property string userUid
    required property bool isPostGameStatsOnly
    // The confetti trigger: each rise fires one burst.
    property int counter: 0
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    readonly property Flickable scrollView: scroll
    readonly property ConfettiEffect confetti: confettiEffect

    // Each time the content comes into view, with the values the model holds at that moment: a
    // rating gain or a win in the game flow earns a burst.
    function fireConfettiIfEarned() {
        counter = 0
        if (isPostGameStatsOnly && (gameVM.model.ratingObjSummary.ratingDelta > 0 || gameVM.model.summaryObj.place === 1))
            counter += 1
    }

    // The reset waits a turn of the event loop, so that the confetti sees the rise first. (Qt
    // 6.4's lint takes Qt.callLater for a property of unknown kind.)
    onCounterChanged: {
        if (counter >= 1) {
            Haptics.medium()
            Qt.callLater(() => { content.counter = 0 }) // qmllint disable type
        }
    }

    AppearanceAction {
        onAppeared: content.fireConfettiIfEarned()
    }

    Flickable {
        id: scroll
        objectName: "postGameScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight + 2 * Theme.standardPadding
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: sections
            x: Theme.standardPadding
            y: Theme.standardPadding
            width: scroll.width - 2 * Theme.standardPadding
            spacing: 0

            SecondTitle {
                title: "Summary"
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                objectName: "dateCaption"
                text: Figures.dateCaption(content.gameVM.model.ratingObjSummary.date)
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.systemGray
                bottomPadding: 6
                Layout.alignment: Qt.AlignHCenter
            }
            GameSummaryTable {
                objectName: "gameSummaryTable"
                gameVM: content.gameVM
                leaderboardVM: content.leaderboardVM
                gamesVM: content.gamesVM
                statsVM: content.statsVM
                ads: content.ads
                gameID: content.gameID
                userUid: content.userUid
                Layout.fillWidth: true
            }
            SecondTitle {
                title: "Scoreboard"
                topPadding: Theme.standardPadding
                Layout.alignment: Qt.AlignHCenter
            }
            GameLeaderBoard {
                objectName: "gameLeaderBoard"
                allRanksArray: content.allRanksArray
                viewport: scroll
                gameVM: content.gameVM
                leaderboardVM: content.leaderboardVM
                isPostGameStatsOnly: content.isPostGameStatsOnly
                gamesVM: content.gamesVM
                statsVM: content.statsVM
                ads: content.ads
                userUid: content.userUid
                Layout.fillWidth: true
            }
            SecondTitle {
                objectName: "analysisTitle"
                title: "Analysis"
                topPadding: Theme.standardPadding
                Layout.alignment: Qt.AlignHCenter
            }
            GameAnalysisView {
                objectName: "gameAnalysisView"
                allRanksArray: content.allRanksArray
                gameVM: content.gameVM
                userUid: content.userUid
                Layout.fillWidth: true
            }
            AbstractButton {
                objectName: "challengeFriendsButton"
                visible: AppShell.isPhone
                Layout.fillWidth: true
                Layout.topMargin: Theme.standardPadding
                Layout.bottomMargin: 4 * Theme.standardPadding
                onClicked: AppShell.shareApp()
                contentItem: IconLabelBox {
                    icon: "square.and.arrow.up"
                    title: "Challenge your friends!"
                }
            }
        }
    }

    ConfettiEffect {
        id: confettiEffect
        anchors.fill: parent
        counter: content.counter
        num: 50
        confettis: ["circle", "triangle", "square", "slimRectangle", "roundedCross"]
        colors: [Theme.systemBlue, Theme.systemRed, Theme.systemGreen, Theme.systemYellow, Theme.systemPink,
                 Theme.systemPurple, Theme.systemOrange]
        confettiSize: 6
        rainHeight: 600
        fadesOut: true
        pieceOpacity: 1.0
        openingAngle: Math.PI / 3
        closingAngle: 2 * Math.PI / 3
        radius: 400
        repetitions: 0
        repetitionInterval: 1.0
    }
}
