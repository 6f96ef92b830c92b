pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The window's content. It keeps every screen behind a signed-in player: while none is signed in
// it shows "Loading" and signs in anonymously; right after an account deletion it shows a notice for
// five seconds first; with a signed-in player it shows the Play, Leaderboard and Profile tabs and
// starts the initial loads for that player.
Item {
    id: root

    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    // A user is held and the auth service's current id, read now, is not empty. Nothing of this is
    // stored: it is worked out again on every change of the held user.
    readonly property bool signedIn: AuthViewModel.hasUser && AppShell.currentUserId() !== ""
    // "waiting", "deleted" or "signedIn".
    readonly property string gateState: signedIn ? "signedIn" : AuthViewModel.isDeleted ? "deleted" : "waiting"
    readonly property bool deletionNoticeShown: gateState === "deleted"
    readonly property Item shownBranch: branch.item
    readonly property color accentColor: Theme.purpleAccent

    function signInIfNeeded() {
        if (AuthViewModel.hasUser)
            return
        if (AuthViewModel.isDeleted)
            return
        AuthViewModel.signInAnonymously()
    }

    function startInitialLoads() {
        if (!AuthViewModel.hasUser)
            return
        leaderboardVM.listenLeaderboard(AuthViewModel.userUid)
        gamesVM.getGames()
        statsVM.loadRatingHistory(AuthViewModel.userUid)
        statsVM.loadPersonalStats(AuthViewModel.userUid)
        statsVM.loadUniqueWords(AuthViewModel.userUid)
        statsVM.refreshPersonalStats(AuthViewModel.userUid)
        gameVM.initAutoplay()
        statsVM.loadStatsSummary(AuthViewModel.userUid)
        gameVM.listenTimeWatchedAd(AuthViewModel.userUid)
    }

    function finishDeletionNotice() {
        AuthViewModel.signInAnonymously()
        AuthViewModel.isDeleted = false
    }

    // The deletion notice's wait; when the notice goes before it is over, its steps run at once.
    DelayedTask {
        id: deletionWait
        interval: 5000
        onTriggered: root.finishDeletionNotice()
    }

    // Finishes the notice's task in the next turn of the event loop, after the change that ended it.
    Timer {
        id: finishSoon
        interval: 0
        onTriggered: root.finishDeletionNotice()
    }

    onDeletionNoticeShownChanged: {
        if (deletionNoticeShown)
            deletionWait.start()
        else if (deletionWait.cancel())
            finishSoon.start()
    }

    Component.onCompleted: {
        AuthViewModel.listenAuthState()
        if (deletionNoticeShown)
            deletionWait.start()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.darkBG
    }

    ComponentLoader {
        id: branch
        anchors.fill: parent
        sourceComponent: root.signedIn ? tabsBranch : placeholderBranch
    }

    Component {
        id: placeholderBranch

        Item {
            id: placeholder
            objectName: "placeholder"

            // Shown while a user was still held, the placeholder would otherwise wait for ever once
            // the listener reports that user gone.
            property bool userWasHeld: false
            Component.onCompleted: {
                userWasHeld = AuthViewModel.hasUser
                root.signInIfNeeded()
            }
            Connections {
                target: AuthViewModel
                function onUserChanged() {
                    const gone = placeholder.userWasHeld && !AuthViewModel.hasUser
                    placeholder.userWasHeld = AuthViewModel.hasUser
                    if (gone)
                        root.signInIfNeeded()
                }
            }

            Column {
                anchors.centerIn: parent
                spacing: Theme.standardSpacing

                BlankKeyboardView {
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Text {
                    objectName: "deletionNotice"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: AuthViewModel.isDeleted
                    text: "Account successfully deleted!"
                    color: Theme.primaryLabel
                    font.pixelSize: 17
                }
                // A network host that does not let the player in: where, that it goes on trying, and why.
                Column {
                    objectName: "hostProblem"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: placeholder.width - 40
                    visible: AppShell.hostSignInProblem !== ""
                    spacing: 4

                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        objectName: "hostProblemLine"
                        // Word joiners between its characters keep the address on one line.
                        text: "Cannot reach the game host at " + AppShell.hostName.split("").join("\u2060")
                              + ". Trying again…"
                        color: Theme.primaryLabel
                        font.pixelSize: 15
                    }
                    Text {
                        objectName: "hostProblemReason"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: AppShell.hostSignInProblem
                        color: Theme.systemGray
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    Component {
        id: tabsBranch

        Item {
            id: tabs
            objectName: "tabs"

            property int currentIndex: 0
            readonly property var titles: ["Play", "Leaderboard", "Profile"]
            readonly property var symbols: ["square.grid.2x2", "chart.bar", "person.crop.circle"]
            readonly property Item currentStack: pages.children[currentIndex] || null
            readonly property Item homeScreen: playStack.initialItemInstance
            readonly property Item leaderboardScreen: leaderboardStack.initialItemInstance
            readonly property Item profileScreen: profileStack.initialItemInstance

            // The player the loads were started for: a sign-in to another account starts them again,
            // with the player's record, so nothing keeps showing the previous player.
            property string loadedUid: ""

            function loadForCurrentUser() {
                loadedUid = AuthViewModel.userUid
                root.startInitialLoads()
            }

            Component.onCompleted: loadForCurrentUser()

            Connections {
                target: AuthViewModel
                function onUserChanged() {
                    if (!AuthViewModel.hasUser || AuthViewModel.userUid === tabs.loadedUid)
                        return
                    tabs.loadForCurrentUser()
                    root.gameVM.getUserData()
                }
            }

            // Hidden tabs are hidden items, so a screen's appearance action runs again when its tab
            // becomes current.
            StackLayout {
                id: pages
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: tabBar.top }
                currentIndex: tabs.currentIndex

                TabStack {
                    id: playStack
                    objectName: "playTab"
                    initialItemInstance: SignedInHomeView {
                        gameVM: root.gameVM
                        word.text: ""
                        leaderboardVM: root.leaderboardVM
                        gamesVM: root.gamesVM
                        statsVM: root.statsVM
                        ads: root.ads
                        isShowingHelp: false
                    }
                }
                TabStack {
                    id: leaderboardStack
                    objectName: "leaderboardTab"
                    initialItemInstance: LeaderboardView {
                        leaderboardVM: root.leaderboardVM
                        gameVM: root.gameVM
                        gamesVM: root.gamesVM
                        statsVM: root.statsVM
                        ads: root.ads
                    }
                }
                TabStack {
                    id: profileStack
                    objectName: "profileTab"
                    initialItemInstance: Profile {
                        gamesVM: root.gamesVM
                        isAnon: AuthViewModel.userIsAnonymous
                        gameVM: root.gameVM
                        leaderboardVM: root.leaderboardVM
                        goToSettings: false
                        userUid: AuthViewModel.userUid
                        username: root.gameVM.model.user.username
                        countryCode: root.gameVM.model.user.countryCode
                        type: root.gameVM.model.user.type
                        statsVM: root.statsVM
                        country: root.gameVM.model.user.country
                        ads: root.ads
                        profileTitle: "Profile"
                        isShowingHelp: false
                    }
                }
            }

            Rectangle {
                id: tabBar
                objectName: "tabBar"
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 50
                color: "#161618"

                Rectangle {
                    width: parent.width
                    height: 1
                    color: "#38383a"
                }

                Row {
                    anchors.fill: parent

                    Repeater {
                        model: 3

                        AbstractButton {
                            id: tabButton
                            required property int index
                            readonly property bool selected: tabs.currentIndex === index
                            readonly property color tint: selected ? root.accentColor : Theme.systemGray
                            objectName: "tabButton" + tabs.titles[index]
                            width: tabBar.width / 3
                            height: tabBar.height
                            onClicked: tabs.currentIndex = index

                            contentItem: Item {
                                Column {
                                    anchors.centerIn: parent
                                    spacing: 2
                                    SystemImage {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        name: tabs.symbols[tabButton.index]
                                        color: tabButton.tint
                                        pointSize: 22
                                    }
                                    Text {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: tabs.titles[tabButton.index]
                                        color: tabButton.tint
                                        font.pixelSize: 10
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // What came of a mail link, and the page that sets a new password from a reset link.
    Alert {
        objectName: "mailLinkAlert"
        isPresented: MailLinks.message !== ""
        onDismissed: MailLinks.clearMessage()
        title: "Lexaro"
        message: MailLinks.message
        buttonText: "OK"
    }

    Sheet {
        objectName: "newPasswordSheet"
        isPresented: MailLinks.resetShown
        onDismissed: MailLinks.cancelReset()
        content: Component {
            NewPasswordPage { }
        }
    }

    // One tab: its root screen in a navigation container of its own, over "DarkBG", whose controls
    // take white.
    component TabStack: NavigationStack {
        property Item initialItemInstance
        tint: "white"
        initialItem: initialItemInstance
    }
}
