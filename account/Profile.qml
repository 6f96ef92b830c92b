pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Lexaro

// A player's profile: the signed-in player's own in the Profile tab, or another player's opened
// from the leaderboard or a game's result. Header, statistic tiles, the sign-up box for an
// anonymous player, recent games, statistics, "How to play" on the own profile and sharing on
// phones, with the banner pinned to the bottom edge. The own profile's toolbar leads to the
// settings.
Item {
    id: screen

    required property PastGamesVM gamesVM
    required property bool isAnon
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    // Initial values of the screen's own state.
    property bool goToSettings: false
    required property string userUid
    required property string username
    // Passed by the callers; nothing on the screen shows them.
    required property string countryCode
    required property string type
    required property StatsViewModel statsVM
    required property string country
    required property ViewController2 ads
    property string profileTitle: "Profile"
    property bool isShowingHelp: false

    // The signed-in player's id; with no current user every profile is another player's.
    readonly property string signedInUid: AuthViewModel.hasUser ? AuthViewModel.userUid : ""
    readonly property bool isOwnProfile: userUid === signedInUid
    readonly property string navigationTitle: profileTitle
    property Component leadingToolbar: isOwnProfile ? settingsButton : null
    // The statistics block's "Refresh".
    readonly property Component trailingToolbar: statsBlock.refreshButton
    readonly property Flickable scrollView: scroll

    function profileAppeared() {
        gameVM.getUserData()
        gameVM.initAutoplay()
        AppShell.reloadCurrentUser()
        if (!isOwnProfile)
            profileTitle = username
    }

    function refreshProfile() {
        gameVM.getUserData()
        statsVM.refreshStatsSummary(userUid)
    }

    Flickable {
        id: scroll
        objectName: "profileScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.standardPadding
        clip: true

        AppearanceAction { onAppeared: screen.profileAppeared() }

        Column {
            id: column
            x: Theme.standardPadding
            y: Theme.standardPadding
            width: scroll.width - 2 * Theme.standardPadding
            spacing: 10

            ColoredGroupBox {
                objectName: "headerBox"
                width: column.width
                HeaderStruct {
                    id: header
                    width: parent.width
                    topPadding: Theme.standardPadding
                    bottomPadding: Theme.standardPadding
                    gameVM: screen.gameVM
                    gamesVM: screen.gamesVM
                    username: screen.username
                    userUid: screen.userUid
                    uid: screen.signedInUid
                    country: screen.country
                    statsVM: screen.statsVM
                }
            }

            StatSummaryProfile {
                objectName: "statTiles"
                width: column.width
                topPadding: Theme.standardPadding
                pastGamesVM: screen.gamesVM
                gameVM: screen.gameVM
                leaderboardVM: screen.leaderboardVM
                uid: screen.signedInUid
                userUid: screen.userUid
                statsVM: screen.statsVM
                ads: screen.ads
            }

            // Only while the player is anonymous: a sign-up or sign-in takes the box away, and its
            // sheet with it.
            Repeater {
                objectName: "signUpSlot"
                model: screen.isAnon ? 1 : 0
                Item {
                    width: column.width
                    implicitHeight: Theme.standardPadding + signUp.implicitHeight
                    height: implicitHeight
                    SignInButtonStruct {
                        id: signUp
                        y: Theme.standardPadding
                        width: parent.width
                        isAnon: true
                        gamesVM: screen.gamesVM
                        gameVM: screen.gameVM
                        ellpsisPresented: false
                        userUid: screen.userUid
                        statsVM: screen.statsVM
                    }
                }
            }

            Item {
                width: column.width
                height: recentGames.implicitHeight + Theme.standardPadding + 6
                RecentGamesStruct {
                    id: recentGames
                    objectName: "recentGames"
                    y: Theme.standardPadding
                    width: parent.width
                    pastGamesVM: screen.gamesVM
                    gameVM: screen.gameVM
                    leaderboardVM: screen.leaderboardVM
                    statsVM: screen.statsVM
                    userUid: screen.userUid
                    uid: screen.signedInUid
                    ads: screen.ads
                }
            }

            Stats {
                id: statsBlock
                objectName: "statsBlock"
                width: column.width
                isGlobalStats: false
                dividerLine: false
                userUid: screen.userUid
                uid: screen.signedInUid
                leaderboardVM: screen.leaderboardVM
                statsVM: screen.statsVM
                rank: 0
                totalPlayers: 0
                gameVM: screen.gameVM
                gamesVM: screen.gamesVM
                ads: screen.ads
            }

            // The whole box takes the tap: a group box takes presses itself, so the button lies
            // over it.
            Item {
                visible: screen.isOwnProfile
                width: column.width
                height: 7 + helpBox.implicitHeight
                StandardGroupBox {
                    id: helpBox
                    y: 7
                    width: parent.width
                    Item {
                        width: parent.width
                        implicitHeight: helpRow.implicitHeight
                        Row {
                            id: helpRow
                            anchors.centerIn: parent
                            spacing: Theme.standardSpacing
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "How to play"
                                font: Fonts.bold(18)
                                color: Theme.primaryLabel
                            }
                            SystemImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "questionmark.app"
                                color: Theme.primaryLabel
                                pointSize: 20
                            }
                        }
                    }
                }
                AbstractButton {
                    objectName: "howToPlayButton"
                    anchors.fill: helpBox
                    onClicked: screen.isShowingHelp = !screen.isShowingHelp
                }
            }

            AbstractButton {
                objectName: "shareButton"
                visible: AppShell.isPhone
                width: column.width
                topPadding: Theme.standardPadding
                bottomPadding: Theme.standardPadding
                background: null
                onClicked: AppShell.shareApp()
                contentItem: IconLabelBox {
                    icon: "square.and.arrow.up"
                    title: "Challenge your friends!"
                }
            }

            // Room for the banner and the tab bar under the last box.
            Item {
                width: 1
                height: 4 * Theme.standardPadding
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        onRefresh: screen.refreshProfile()
    }

    BannerSlot {
        gameVM: screen.gameVM
        gamesVM: screen.gamesVM
        statsVM: screen.statsVM
    }

    NavigationLink {
        isActive: screen.goToSettings
        onDeactivated: screen.goToSettings = false
        destination: Component { Settings {} }
        destinationProperties: () => ({
            gameVM: screen.gameVM,
            gamesVM: screen.gamesVM,
            autoJoin: screen.gameVM.model.user.autoJoin,
            timeOfAlert: screen.gameVM.model.user.timeOfAlert,
            emailSent: "false",
            statsVM: screen.statsVM,
            userUid: screen.userUid,
            isAnon: screen.isAnon
        })
    }

    Sheet {
        objectName: "howToPlaySheet"
        isPresented: screen.isShowingHelp
        onDismissed: screen.isShowingHelp = false
        content: Component {
            HowToPlayPopup { gameVM: screen.gameVM }
        }
    }

    Component {
        id: settingsButton
        AbstractButton {
            objectName: "settingsButton"
            onClicked: screen.goToSettings = true
            background: null
            contentItem: SystemImage {
                name: "gearshape.fill"
                color: "white"
                pointSize: 20
            }
        }
    }
}
