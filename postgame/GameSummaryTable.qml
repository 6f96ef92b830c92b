pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The summary row of a post-game screen, three cells in one box: the viewed player's rating
// outcome of the game, their place, and a third cell: a link to the profile for another player's
// result; for the player's own result an offer of two ad-free hours while banners are due, or
// "Ad free!" otherwise.
ColumnLayout {
    id: summary

    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads
    required property string gameID
    required property string userUid

    // The sentinel rating of a player who did not play three words.
    readonly property real missingRating: 123456789.0
    readonly property var outcome: gameVM.model.ratingObjSummary
    readonly property bool isOwn: userUid === gameVM.model.user.uid
    // "spinner", "newUser", "threeWords" or "rating": the first that holds.
    readonly property string ratingState: !outcome.exists ? "spinner"
        : outcome.newUser ? "newUser"
        : outcome.topNRating === missingRating ? "threeWords"
        : "rating"
    // "profile", "adOffer" or "adFree".
    readonly property string thirdCell: !isOwn ? "profile" : adsDue ? "adOffer" : "adFree"
    // Read again on every change of the live model, which moves each second.
    readonly property bool adsDue: {
        void gameVM.model
        return AppShell.shouldShowAds(statsVM.statsSummary.gamesPlayed, gamesVM.numGames, gamesVM.showAds,
                                      gameVM.timeAdsSkipped, gamesVM.secondsThreshhold)
    }

    spacing: Theme.standardSpacing

    StandardGroupBox {
        Layout.fillWidth: true
        padding: 0

        RowLayout {
            width: parent.width
            spacing: Theme.standardSpacing

            Item { Layout.preferredWidth: Theme.standardPadding - Theme.standardSpacing }

            SummaryCell {
                objectName: "ratingCell"

                Text {
                    text: "Rating"
                    font: Fonts.bold(20)
                    color: Theme.primaryLabel
                    Layout.minimumWidth: 63
                    horizontalAlignment: Text.AlignHCenter
                    Layout.alignment: Qt.AlignHCenter
                }
                Spinner {
                    objectName: "ratingSpinner"
                    visible: summary.ratingState === "spinner"
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "ratingNotice"
                    visible: summary.ratingState === "newUser" || summary.ratingState === "threeWords"
                    text: summary.ratingState === "newUser" ? "Must play 5 games" : "Must play 3 words"
                    font: Fonts.bold(15)
                    color: Theme.primaryLabel
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "ratingFigure"
                    visible: summary.ratingState === "rating"
                    text: Figures.gameRating(summary.outcome.topNRating)
                    font: Fonts.bold(22)
                    color: Theme.primaryLabel
                    horizontalAlignment: Text.AlignHCenter
                    Layout.minimumWidth: 78
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "ratingChange"
                    visible: summary.ratingState === "rating"
                    text: Figures.gameRatingChange(summary.outcome.ratingDelta)
                    font: Fonts.bold(15)
                    color: summary.outcome.ratingDelta < 0 ? Theme.bubbleRed : Theme.systemGreen
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            Item { Layout.fillWidth: true }

            SummaryCell {
                objectName: "placeCell"

                Text {
                    text: "Place"
                    font: Fonts.bold(20)
                    color: Theme.primaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "placeFigure"
                    text: Figures.ordinal(summary.gameVM.model.summaryObj.place)
                    font: Fonts.bold(26)
                    color: Theme.primaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            Item { Layout.fillWidth: true }

            SummaryCell {
                objectName: "thirdCell"

                // Another player's result: a link to that player's profile, once the results hold them.
                Repeater {
                    model: summary.thirdCell === "profile"
                           ? ResultEntries.ofPlayer(summary.gameVM.model.allRanksArray, summary.userUid) : []

                    AbstractButton {
                        id: profileLink

                        required property var modelData

                        objectName: "profileLink"
                        Layout.alignment: Qt.AlignHCenter
                        onClicked: Navigation.pushScreen(profileLink, "Profile", {
                            gamesVM: summary.gamesVM,
                            isAnon: false,
                            gameVM: summary.gameVM,
                            leaderboardVM: summary.leaderboardVM,
                            goToSettings: false,
                            userUid: summary.userUid,
                            username: modelData.username,
                            countryCode: modelData.country,
                            type: "false",
                            statsVM: summary.statsVM,
                            country: modelData.country,
                            ads: summary.ads,
                            profileTitle: "Profile",
                            isShowingHelp: false
                        })
                        contentItem: ColumnLayout {
                            spacing: 2
                            SystemImage {
                                name: "person.circle"
                                color: "white"
                                pointSize: 26
                                Layout.alignment: Qt.AlignHCenter
                            }
                            Text {
                                text: "Profile"
                                font: Fonts.bold(18)
                                color: Theme.purpleAccent
                                Layout.alignment: Qt.AlignHCenter
                            }
                        }
                    }
                }

                Text {
                    visible: summary.thirdCell === "adOffer"
                    text: "2 hours"
                    font: Fonts.bold(16)
                    color: Theme.primaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    visible: summary.thirdCell === "adOffer"
                    text: "Ad-free"
                    font: Fonts.bold(16)
                    color: Theme.primaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
                AbstractButton {
                    objectName: "viewAdButton"
                    visible: summary.thirdCell === "adOffer"
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: summary.ads.showRewardedAd(summary.gameVM)
                    contentItem: RowLayout {
                        spacing: 5
                        SystemImage {
                            name: "play.tv"
                            color: Theme.purpleAccent
                            pointSize: 17
                        }
                        Text {
                            text: "View ad"
                            font: Fonts.bold(17)
                            color: Theme.purpleAccent
                        }
                    }
                }

                SystemImage {
                    visible: summary.thirdCell === "adFree"
                    name: "party.popper.fill"
                    color: Theme.zintorange
                    pointSize: 26
                    Layout.alignment: Qt.AlignHCenter
                }
                Text {
                    objectName: "adFreeText"
                    visible: summary.thirdCell === "adFree"
                    text: "Ad free!"
                    font: Fonts.bold(20)
                    color: Theme.primaryLabel
                    Layout.alignment: Qt.AlignHCenter
                }
            }

            Item { Layout.preferredWidth: Theme.standardPadding - Theme.standardSpacing }
        }
    }

    // A cell: a centred column 100 points wide, padded above and below.
    component SummaryCell: ColumnLayout {
        spacing: Theme.standardSpacing
        Layout.preferredWidth: 100
        Layout.maximumWidth: 100
        // Narrower only when three cells of 100 do not fit the screen.
        Layout.minimumWidth: 80
        Layout.topMargin: Theme.standardPadding
        Layout.bottomMargin: Theme.standardPadding
        Layout.alignment: Qt.AlignVCenter
    }
}
