pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Lexaro

// The live monthly leaderboard: a row per ranked player (the signed-in player's on grey), each
// opening that player's profile, the link to past leaderboards, the leaderboard's age, the
// invitation on phones and the banner. The rows come from the listener started at sign-in; a
// pull restarts it.
Item {
    id: screen

    required property LeaderboardVM leaderboardVM
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    readonly property string navigationTitle: leaderboardVM.monthName + " Leaderboard"
    readonly property Flickable scrollView: scroll
    // The auth service's current id, read again whenever the signed-in account changes.
    readonly property string currentUid: {
        void AuthViewModel.userUid
        return AppShell.currentUserId()
    }
    readonly property bool adsShown: {
        void gameVM.model
        return AppShell.shouldShowAds(statsVM.statsSummary.gamesPlayed, gamesVM.numGames, gamesVM.showAds,
                                      gameVM.timeAdsSkipped, gamesVM.secondsThreshhold)
    }

    // The row whose profile is open.
    property var shownEntry: null
    property bool isShowingProfile: false

    function refresh() {
        leaderboardVM.listenLeaderboard(AppShell.currentUserId())
    }

    function openProfile(row) {
        shownEntry = row
        isShowingProfile = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.standardSpacing

        Flickable {
            id: scroll
            objectName: "leaderboardScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 8
            clip: true
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: column
                x: Theme.standardPadding
                y: 8
                width: scroll.width - 2 * Theme.standardPadding
                spacing: 0

                LeaderboardHeader {
                    Layout.fillWidth: true
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.standardSpacing

                    Repeater {
                        model: screen.leaderboardVM.leaderboardArrayAsStructs

                        AbstractButton {
                            id: rowButton
                            required property int index
                            required property leaderboardObjects modelData
                            objectName: "leaderboardRow"
                            Layout.fillWidth: true
                            onClicked: screen.openProfile(modelData)
                            contentItem: LeaderboardEntryRow {
                                rowIndex: rowButton.index
                                row: rowButton.modelData
                                marked: rowButton.modelData.uid === screen.currentUid
                            }
                        }
                    }

                    AbstractButton {
                        objectName: "pastLeaderboardsLink"
                        Layout.alignment: Qt.AlignHCenter
                        onClicked: Browser.open(Browser.pastLeaderboardsLink)
                        contentItem: Text {
                            text: "Past Leaderboards"
                            font.pixelSize: 17
                            color: Theme.purpleAccent
                        }
                    }

                    Text {
                        objectName: "updatedText"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: -5
                        text: "Updated " + screen.leaderboardVM.lastUpdatedMinutes + " minutes ago"
                        font.pixelSize: 12
                        color: Theme.systemGray
                    }

                    AbstractButton {
                        objectName: "inviteButton"
                        visible: AppShell.isPhone
                        Layout.fillWidth: true
                        Layout.topMargin: Theme.standardPadding
                        Layout.bottomMargin: 6 * Theme.standardPadding
                        onClicked: AppShell.shareApp()
                        // The whole box is 40 high, not its row.
                        contentItem: IconLabelBox {
                            icon: "square.and.arrow.up"
                            title: "Invite your friends"
                            radius: 15
                            topPadding: 0
                            bottomPadding: 0
                        }
                    }
                }
            }
        }

        ComponentLoader {
            objectName: "bannerSlot"
            active: screen.adsShown
            visible: active
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(screen.width, screen.Window.width > 0 ? screen.Window.width : screen.width)
            Layout.preferredHeight: 50
            sourceComponent: BannerAd {
                unitID: AppShell.bannerAdUnitId
            }
        }
    }

    PullToRefresh {
        flickable: scroll
        onRefresh: screen.refresh()
    }

    NavigationLink {
        isActive: screen.isShowingProfile
        onDeactivated: screen.isShowingProfile = false
        destination: Component {
            Profile {
                Rectangle {
                    anchors.fill: parent
                    z: -1
                    color: Theme.darkBG
                }
            }
        }
        destinationProperties: () => ({
            gamesVM: screen.gamesVM,
            isAnon: AuthViewModel.userIsAnonymous,
            gameVM: screen.gameVM,
            leaderboardVM: screen.leaderboardVM,
            goToSettings: false,
            userUid: screen.shownEntry.uid,
            username: screen.shownEntry.username,
            countryCode: screen.shownEntry.country,
            type: screen.shownEntry.premium ? "true" : "false",
            statsVM: screen.statsVM,
            country: screen.shownEntry.country,
            ads: screen.ads,
            profileTitle: "Profile",
            isShowingHelp: false
        })
    }
}
