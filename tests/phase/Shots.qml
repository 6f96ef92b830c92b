import QtQuick
import QtQuick.Controls
import Lexaro
import LexaroTest

// The scenes phase_screenshots renders: the round-phase band in each phase, the popups, the rules
// pages and the ad surfaces, on the game screen's dark background.
Window {
    id: window

    property string scene: "loading"

    width: 390
    height: 844
    visible: true
    color: Theme.darkBG

    readonly property var feedback: ({
        "popupGreen": { word: "Cat", isAWord: true, zeroPointWord: false, points: 7, alertText: "", showAlert: true },
        "popupRed": { word: "xq", isAWord: false, zeroPointWord: false, points: 0, alertText: "", showAlert: true }
    })

    function show(name) {
        scene = name
        TestEnv.setModel({ gameLoading: false, isCalculatingGameStats: false, moveToPostGameStats: false,
                           betweenTimeRemaining: 0, gameTimeRemaining: 30, optedIn: "true",
                           user: { uid: "u1", autoJoin: true, timeOfAlert: 600 },
                           wordFeedbackInfo: { word: "", isAWord: false, zeroPointWord: false, points: 0,
                                               alertText: "", showAlert: false } })
        band.typed.text = ""
        band.isShowingDetailView = true
        sheet.isShowingHelp = false
        if (name === "loading")
            TestEnv.setModel({ gameLoading: true })
        else if (name === "calculating")
            TestEnv.setModel({ isCalculatingGameStats: true, gameTimeRemaining: 0 })
        else if (name === "between")
            TestEnv.setModel({ betweenTimeRemaining: 27, gameTimeRemaining: 0 })
        else if (name === "postGame")
            TestEnv.setModel({ moveToPostGameStats: true, betweenTimeRemaining: 27, gameTimeRemaining: 0 })
        else if (name === "running")
            band.typed.text = "LEXIC"
        else if (name === "popupGreen" || name === "popupRed") {
            TestEnv.setModel({ wordFeedbackInfo: feedback[name] })
            if (name === "popupRed")
                band.typed.text = "QU"
        } else if (name === "rulesSheet")
            sheet.isShowingHelp = true
        else if (name === "rewarded") {
            window.ads.loadRewardedAd()
        }
    }

    readonly property ViewController2 ads: TestEnv.ads

    function showRewardedAd() {
        window.ads.showRewardedAd(band.vm)
    }

    NavigationStack {
        id: play
        anchors.fill: parent
        animated: false
        visible: window.scene !== "rules" && window.scene !== "banner"
        initialItem: Item {
            Column {
                width: parent.width
                y: 120
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "player_one"
                    color: Theme.primaryLabel
                    font: Fonts.bold(17)
                }
                WordNotificationIsCalculatingView {
                    id: bandView
                    readonly property LexaroVM vm: TestEnv.gameVM
                    readonly property TypedWord typed: TypedWord {}
                    width: parent.width
                    height: implicitHeight
                    gameVM: vm
                    word: typed
                    leaderboardVM: TestEnv.leaderboardVM
                    gamesVM: TestEnv.gamesVM
                    statsVM: TestEnv.statsVM
                    ads: window.ads
                }
                Rectangle {
                    width: parent.width - 16
                    height: 160
                    anchors.horizontalCenter: parent.horizontalCenter
                    radius: 8
                    color: "#26252d"
                    Text {
                        anchors.centerIn: parent
                        text: "(letter board)"
                        color: Theme.systemGray
                    }
                }
            }
        }
    }
    property alias band: bandView

    NavigationStack {
        anchors.fill: parent
        animated: false
        visible: window.scene === "rules"
        initialItem: HowToPlay { gameVM: bandView.vm }
    }

    Item {
        id: sheet
        property bool isShowingHelp: false
        anchors.fill: parent
        Sheet {
            isPresented: sheet.isShowingHelp
            onDismissed: sheet.isShowingHelp = false
            content: Component { HowToPlayPopup { gameVM: bandView.vm } }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 24
        visible: window.scene === "banner"
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Banner placement"
            color: Theme.primaryLabel
        }
        BannerAd { unitID: "house-banner" }
    }
}
