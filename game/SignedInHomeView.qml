pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Lexaro

// The Play tab's screen and the live board: one scrolling column of the header, the name line, the
// round-phase band, the board, the keys, the score, the played words with their legend and the home
// cards, with the banner pinned to the bottom edge over it.
Item {
    id: screen

    required property LexaroVM gameVM
    // The word being typed, owned by the screen; the creator sets its first text.
    property TypedWord word: TypedWord {}
    required property LeaderboardVM leaderboardVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads
    property bool isShowingHelp: false
    readonly property real maxWidth: 800

    // The Play tab's navigation bar stays hidden under the home screen.
    readonly property bool navigationBarHidden: true

    readonly property int gamesPlayed: gameVM.model.user.gamesPlayed
    readonly property bool showsHowToPlayFirst: gamesPlayed <= 19
    readonly property bool showsPlayersCard: gameVM.playersInGame.length >= 2
    readonly property bool showsHowToPlayLater: gamesPlayed >= 20 && gamesPlayed <= 199
    readonly property bool showsShareCard: AppShell.isPhone
    readonly property int playedWordCount: gameVM.model.playedGamesArray.length
    // Read again on every change of the live model, which moves each second while a game runs, so
    // the ad-free period's end shows without any other change.
    readonly property bool adsShown: {
        void gameVM.model
        return AppShell.shouldShowAds(statsVM.statsSummary.gamesPlayed, gamesVM.numGames, gamesVM.showAds,
                                      gameVM.timeAdsSkipped, gamesVM.secondsThreshhold)
    }
    readonly property Flickable scrollView: scroll

    function loadHomeData() {
        gameVM.warmUpFunctions()
        gameVM.getUserData()
        gameVM.listenLatestGame()
        gamesVM.listenShowAds()
        ads.loadRewardedAd()
        gamesVM.listenAnnouncements()
        if (AuthViewModel)
            AppShell.reloadCurrentUser()
    }

    function refreshHome() {
        gameVM.warmUpFunctions()
        gameVM.getUserData()
        gameVM.listenLatestGame()
        gamesVM.listenAnnouncements()
    }

    function shareApp() {
        AppShell.shareApp()
    }

    Flickable {
        id: scroll
        objectName: "homeScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        clip: true

        AppearanceAction { onAppeared: screen.loadHomeData() }

        Column {
            id: column
            width: scroll.width
            spacing: Theme.standardSpacing

            TopBar {
                gameVM: screen.gameVM
                word: screen.word
                width: Math.min(column.width, screen.maxWidth)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            UsernameBar {
                gameVM: screen.gameVM
                width: Math.min(column.width, screen.maxWidth)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            // While the connection to a network host is down.
            Rectangle {
                objectName: "reconnectingNotice"
                visible: !AppShell.hostConnected
                anchors.horizontalCenter: parent.horizontalCenter
                width: reconnecting.implicitWidth + 24
                height: reconnecting.implicitHeight + 12
                radius: height / 2
                color: Theme.bSRed
                border.color: Theme.bSRedBorder
                border.width: 2

                Text {
                    id: reconnecting
                    anchors.centerIn: parent
                    text: "Reconnecting to the game host…"
                    color: Theme.bSRedText
                    font.pixelSize: 15
                }
            }
            WordNotificationIsCalculatingView {
                objectName: "roundPhase"
                gameVM: screen.gameVM
                word: screen.word
                isShowingDetailView: true
                leaderboardVM: screen.leaderboardVM
                gamesVM: screen.gamesVM
                statsVM: screen.statsVM
                ads: screen.ads
                width: Math.min(column.width, screen.maxWidth)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            KeyboardView {
                id: board
                row1keys: screen.gameVM.model.row1
                row2keys: screen.gameVM.model.row2
                row3keys: screen.gameVM.model.row3
                word: screen.word
                gameVM: screen.gameVM
                width: Math.min(column.width, screen.maxWidth)
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item {
                width: Math.min(column.width, screen.maxWidth)
                height: keys.implicitHeight + 2
                anchors.horizontalCenter: parent.horizontalCenter
                KeyboardButtons {
                    id: keys
                    gameVM: screen.gameVM
                    word: screen.word
                    x: 3
                    y: 1
                    width: parent.width - 6
                }
            }
            Item {
                width: Math.min(column.width, screen.maxWidth)
                height: score.implicitHeight
                anchors.horizontalCenter: parent.horizontalCenter
                ScoreView {
                    id: score
                    gameVM: screen.gameVM
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
            Rectangle {
                objectName: "separator"
                width: screen.Window.width > 0 ? screen.Window.width : column.width
                height: 1
                radius: 12
                color: Theme.darkBG
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Item {
                width: Math.min(column.width, screen.maxWidth)
                height: played.implicitHeight
                anchors.horizontalCenter: parent.horizontalCenter
                PlayedWords {
                    id: played
                    gameVM: screen.gameVM
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
            Item {
                objectName: "legend"
                readonly property bool explainsPercent: screen.playedWordCount >= 1 && screen.playedWordCount <= 3
                width: column.width
                height: explainsPercent ? explainer.implicitHeight + 5 : onlyTopThree.implicitHeight
                PercentExplainerView {
                    id: explainer
                    objectName: "percentExplainer"
                    visible: parent.explainsPercent
                    y: 5
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Text {
                    id: onlyTopThree
                    objectName: "onlyTopThree"
                    visible: !parent.explainsPercent
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Only top 3 words count towards score"
                    font.pixelSize: 12
                    color: Theme.systemGray
                }
            }

            Column {
                id: cards
                objectName: "homeCards"
                width: column.width

                HomeCard {
                    objectName: "howToPlayCard"
                    visible: screen.showsHowToPlayFirst
                    maxWidth: screen.maxWidth
                    HowToPlayButton { onClicked: screen.isShowingHelp = !screen.isShowingHelp }
                }

                HomeCard {
                    objectName: "playersCard"
                    visible: screen.showsPlayersCard
                    maxWidth: screen.maxWidth
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Players in Game"
                        font: Fonts.bold(18)
                        color: Theme.primaryLabel
                    }
                    Repeater {
                        model: screen.gameVM.playersInGame
                        Text {
                            required property string modelData
                            objectName: "playerName"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: modelData !== ""
                            text: modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.systemGray
                        }
                    }
                }

                Repeater {
                    model: screen.gamesVM.announcements
                    HomeCard {
                        id: announcement
                        required property var modelData
                        objectName: "announcementCard"
                        maxWidth: screen.maxWidth
                        Text {
                            objectName: "announcementTitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: announcement.modelData.title
                            textFormat: Text.PlainText
                            font: Fonts.bold(18)
                            color: Theme.primaryLabel
                        }
                        Text {
                            objectName: "announcementContent"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: announcement.modelData.content
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Theme.systemGray
                        }
                    }
                }

                HomeCard {
                    objectName: "adOfferCard"
                    visible: screen.adsShown
                    maxWidth: screen.maxWidth
                    AbstractButton {
                        objectName: "watchAdButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: screen.ads.showRewardedAd(screen.gameVM)
                        contentItem: Row {
                            spacing: 5
                            SystemImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "play.tv"
                                color: Theme.purpleAccent
                                pointSize: 18
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Watch an ad"
                                font: Fonts.bold(18)
                                color: Theme.purpleAccent
                            }
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "for 2 hours ad-free"
                        font.pixelSize: 12
                        color: Theme.systemGray
                    }
                }

                HomeCard {
                    objectName: "howToPlayLaterCard"
                    visible: screen.showsHowToPlayLater
                    maxWidth: screen.maxWidth
                    HowToPlayButton { onClicked: screen.isShowingHelp = !screen.isShowingHelp }
                }

                HomeCard {
                    objectName: "shareCard"
                    visible: screen.showsShareCard
                    maxWidth: screen.maxWidth
                    clickable: true
                    extraBottomPadding: 5 * Theme.standardPadding
                    onClicked: screen.shareApp()
                    Item {
                        width: parent.width
                        height: 40
                        clip: true
                        Row {
                            anchors.centerIn: parent
                            spacing: Theme.standardSpacing
                            SystemImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "square.and.arrow.up"
                                color: "white"
                                pointSize: 18
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Challenge your friends"
                                font: Fonts.bold(18)
                                color: "white"
                            }
                        }
                    }
                }
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        onRefresh: screen.refreshHome()
    }

    BoardKeyboard {
        board: board
        keys: keys
    }

    // A word that did not reach the host comes back once the verdict popups have gone, so that its
    // large letters do not cover the "Not sent!" popup; not if the player has typed since.
    QtObject {
        id: returnedWord
        property string pending
        readonly property bool popupShown: screen.gameVM.model.wordFeedbackInfo.showAlert

        function restore() {
            if (pending === "" || popupShown)
                return
            const word = pending
            pending = ""
            if (screen.word.text === "" && typingGuard.passes)
                screen.word.text = word
        }

        onPopupShownChanged: restore()
    }
    Connections {
        target: screen.gameVM
        // The popup comes with the word: it is given back when that popup goes.
        function onWordNotSent(notSent: string) { returnedWord.pending = notSent }
    }
    Connections {
        target: screen.word
        function onTextChanged() { returnedWord.pending = "" }
    }
    TypingGuard {
        id: typingGuard
        gameVM: screen.gameVM
    }

    ComponentLoader {
        objectName: "bannerSlot"
        active: screen.adsShown
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(screen.width, screen.Window.width > 0 ? screen.Window.width : screen.width)
        height: 50
        sourceComponent: BannerAd {
            unitID: AppShell.bannerAdUnitId
        }
    }

    Sheet {
        isPresented: screen.isShowingHelp
        onDismissed: screen.isShowingHelp = false
        content: Component {
            HowToPlayPopup { gameVM: screen.gameVM }
        }
    }

    component HowToPlayButton: AbstractButton {
        objectName: "howToPlayButton"
        anchors.horizontalCenter: parent.horizontalCenter
        contentItem: Row {
            spacing: Theme.standardSpacing
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "How to play"
                font: Fonts.bold(18)
                color: "white"
            }
            SystemImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "questionmark.app"
                color: "white"
                pointSize: 20
            }
        }
    }
}
