import QtQuick
import QtQuick.Controls
import Lexaro

// The scenes account_screenshots renders: each account screen in a navigation stack on the app's
// dark background, some with their messages or dialogs showing.
Window {
    id: window

    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM

    width: 390
    height: 844
    visible: true
    color: Theme.darkBG

    property Item screen: null

    // The game view models every screen takes, with `statsVM` for those that declare it.
    function games(extra) {
        return Object.assign({ gamesVM: gamesVM, gameVM: gameVM }, extra || {})
    }
    function vms(extra) {
        return games(Object.assign({ statsVM: statsVM }, extra || {}))
    }

    function show(name) {
        while (stack.depth > 1)
            stack.pop()
        sheet.isPresented = false
        const user = gameVM.model.user
        if (name === "signUp" || name === "signUpErrors") {
            screen = stack.push(signUpComponent, vms({ username: user.username }))
            if (name === "signUpErrors") {
                screen.age = "12"
                screen.email = "ann@example"
                screen.isUsernameCorrect = false
                screen.isAgeCorrect = false
                screen.isPasswordCorrect = false
            }
        } else if (name === "signIn" || name === "signInBusy" || name === "signInErrors") {
            screen = stack.push(signInComponent, vms())
            screen.email = name === "signInErrors" ? "" : "ann@example.com"
            screen.password = name === "signInErrors" ? "" : "secret"
            screen.shouldAnimate = name === "signInBusy"
            screen.isPasswordCorrect = name !== "signInErrors"
        } else if (name === "changePassword") {
            screen = stack.push(changePasswordComponent, games({ badEmail: true }))
        } else if (name === "logInSheet") {
            sheet.isPresented = true
        } else if (name === "settings" || name === "settingsAnonymous") {
            screen = stack.push(settingsComponent, vms({ autoJoin: true, timeOfAlert: 0.7, emailSent: "false",
                                                         userUid: user.uid, isAnon: name === "settingsAnonymous" }))
        } else if (name === "changeUsername") {
            screen = stack.push(changeUsernameComponent, { username: user.username, gameVM: gameVM })
            screen.usernameSuccess = true
        } else if (name === "logOut" || name === "logOutConfirm") {
            screen = stack.push(logOutComponent, games({ isAnon: false, userUid: user.uid }))
            screen.isPresentingConfirmDelete = name === "logOutConfirm"
        } else if (name === "editProfile") {
            screen = stack.push(editProfileComponent, { gameVM: gameVM, statsVM: statsVM })
        } else if (name === "newPassword") {
            screen = stack.push(newPasswordComponent)
            screen.password = "abc"
            screen.repeated = "abc"
        } else if (name === "iconLabelBox") {
            screen = stack.push(boxesComponent)
        }
    }

    NavigationStack {
        id: stack
        anchors.fill: parent
        animated: false
        tint: "white"
        initialItem: Item { }
    }

    Sheet {
        id: sheet
        content: Component {
            NavigationStack {
                animated: false
                tint: "white"
                initialItem: LogOutStruct {
                    gamesVM: window.gamesVM
                    gameVM: window.gameVM
                    statsVM: window.statsVM
                    isAnon: true
                    userUid: window.gameVM.model.user.uid
                }
            }
        }
    }

    Component { id: signUpComponent; SignUp { } }
    Component { id: signInComponent; SignIn { } }
    Component { id: changePasswordComponent; ChangePassword { } }
    Component { id: settingsComponent; Settings { } }
    Component { id: changeUsernameComponent; ChangeUsername { } }
    Component { id: logOutComponent; LogOutStruct2 { } }
    Component { id: editProfileComponent; EditProfile { } }
    Component { id: newPasswordComponent; NewPasswordPage { } }
    Component {
        id: boxesComponent
        Column {
            padding: 16
            spacing: 16
            IconLabelBox { width: 358; icon: "person"; title: "Sign up for an account" }
            IconLabelBox { width: 358; icon: "square.and.arrow.up"; title: "Challenge your friends!" }
        }
    }
}
