import QtQuick
import QtQuick.Controls
import Lexaro

// The app's one window: the root view with the long-lived objects that main() made, in the dark
// appearance (the scene sets the controls' dark palette, Theme::darkPalette()).
ApplicationWindow {
    id: window

    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    readonly property Item contentView: content

    // The phone layout's size; main() fits it to the screen, or restores the last run's.
    width: 390
    height: 844
    // The header, the board with its keys and the tab bar, with nothing to scroll.
    minimumWidth: 360
    minimumHeight: 600
    visible: true
    title: "Lexaro"
    color: Theme.darkBG

    // Ctrl+Q (Command+Q on macOS) closes the window, which ends the app as closing it does.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: window.close()
    }

    ContentView {
        id: content
        anchors.fill: parent
        gameVM: window.gameVM
        leaderboardVM: window.leaderboardVM
        gamesVM: window.gamesVM
        statsVM: window.statsVM
        ads: window.ads
    }

    // The share sheet's word on what it did, shown briefly over the bottom of the window.
    Rectangle {
        id: toast
        objectName: "shareToast"
        property string message
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
        width: toastText.implicitWidth + 32
        height: toastText.implicitHeight + 16
        radius: height / 2
        color: "#e62c2c2e"
        visible: opacity > 0
        opacity: 0

        Text {
            id: toastText
            anchors.centerIn: parent
            text: toast.message
            color: "white"
            font.pixelSize: 15
        }

        SequentialAnimation {
            id: toastAnimation
            NumberAnimation { target: toast; property: "opacity"; to: 1; duration: 150 }
            PauseAnimation { duration: 1800 }
            NumberAnimation { target: toast; property: "opacity"; to: 0; duration: 300 }
        }

        Connections {
            target: AppShell
            function onShared(message) {
                toast.message = message
                toastAnimation.restart()
            }
        }
    }
}
