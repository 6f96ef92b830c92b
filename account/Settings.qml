pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The signed-in player's settings: auto-join, the word popups' duration and the rules; the name,
// flag, e-mail verification, password reset and the log-out and delete page; the contact address;
// and, for e-mail accounts, "Sign Out".
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property bool autoJoin
    required property real timeOfAlert
    // The verification mail: "false" (not asked), "pending" (asked) or "true" (sent).
    required property string emailSent
    required property StatsViewModel statsVM
    required property string userUid
    required property bool isAnon

    readonly property string navigationTitle: "Settings"

    function settingsAppeared() {
        gameVM.initAutoplay()
        authModel.checkEmailVerified()
    }

    // A refused mail goes back to "Verify email", so the player can ask again.
    function sendVerificationEmail() {
        emailSent = "pending"
        if (!authModel.hasUser)
            return
        authModel.sendEmailVerification(function(error) {
            if (error !== null) {
                AccountForms.debugLog(error)
                screen.emailSent = "false"
                return
            }
            screen.emailSent = "true"
        })
    }

    function signOutTapped() {
        authModel.signOut()
    }

    AppearanceAction {
        onAppeared: screen.settingsAppeared()
    }

    GroupedList {
        id: list
        objectName: "settingsList"
        anchors.fill: parent

        GroupedSection {
            header: "Gameplay"
            GroupedRow {
                text: "Auto join games"
                TintedSwitch {
                    objectName: "autoJoinSwitch"
                    tint: Theme.purpleAccent
                    checked: screen.autoJoin
                    onToggled: {
                        screen.autoJoin = checked
                        screen.gameVM.setAutoJoin(checked)
                    }
                }
            }
            GroupedRow {
                objectName: "alertRow"
                text: AccountForms.alertDurationLabel(screen.timeOfAlert)
                Stepper {
                    objectName: "alertStepper"
                    tenths: Math.round(screen.timeOfAlert * 10)
                    minimumTenths: 1
                    maximumTenths: 20
                    onStepped: {
                        screen.timeOfAlert = AccountForms.alertDuration(tenths / 10)
                        screen.gameVM.setTimeOfAlert(screen.timeOfAlert)
                        Haptics.light()
                    }
                }
            }
            GroupedRow {
                objectName: "howToPlayRow"
                text: "How to play"
                disclosure: true
                onClicked: howToPlayLink.isActive = true
            }
        }

        GroupedSection {
            header: "Account"
            GroupedRow {
                objectName: "usernameRow"
                disclosure: true
                onClicked: usernameLink.isActive = true
                RowView { username: screen.gameVM.model.user.username }
            }
            GroupedRow {
                objectName: "flagRow"
                disclosure: true
                onClicked: flagLink.isActive = true
                RowViewImage { country: screen.gameVM.model.user.country }
            }
            GroupedRow {
                objectName: "emailRow"
                visible: !screen.isAnon
                Text {
                    objectName: "emailText"
                    Layout.fillWidth: true
                    elide: Text.ElideMiddle
                    text: "Email: " + (screen.authModel.userEmail !== "" ? screen.authModel.userEmail : "None")
                    color: Theme.primaryLabel
                    font.pixelSize: 17
                }
                ComponentLoader {
                    objectName: "verificationControl"
                    sourceComponent: screen.authModel.emailIsVerified ? verifiedText
                                     : screen.emailSent === "false" ? verifyButton
                                     : screen.emailSent === "pending" ? verifySpinner : sentText
                }
            }
            GroupedRow {
                objectName: "changePasswordRow"
                visible: !screen.isAnon
                text: "Change password"
                disclosure: true
                onClicked: changePasswordLink.isActive = true
            }
            GroupedRow {
                objectName: "deleteAccountRow"
                visible: !screen.isAnon
                text: "Delete your account"
                disclosure: true
                onClicked: logOutLink.isActive = true
            }
        }

        GroupedSection {
            header: "Contact"
            GroupedRow {
                Text {
                    objectName: "contactText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Please send us an email as " + AccountForms.contactEmail() + " if you have any questions."
                    color: Theme.primaryLabel
                    font.pixelSize: 17
                }
            }
        }

        GroupedSection {
            objectName: "signOutSection"
            visible: !screen.isAnon
            header: "Sign Out"
            GroupedRow {
                objectName: "signOutRow"
                tappable: true
                onClicked: screen.signOutTapped()
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Sign Out"
                    color: Theme.systemRed
                    font.pixelSize: 17
                }
            }
        }
    }

    Component {
        id: verifiedText
        Text { text: "Verified"; color: Theme.systemGray; font.pixelSize: 17 }
    }
    Component {
        id: verifyButton
        AbstractButton {
            objectName: "verifyButton"
            onClicked: screen.sendVerificationEmail()
            contentItem: Text { text: "Verify email"; color: Theme.purpleAccent; font.pixelSize: 17 }
        }
    }
    Component {
        id: verifySpinner
        Spinner { implicitWidth: 24; implicitHeight: 24 }
    }
    Component {
        id: sentText
        Text { text: "Email sent"; color: Theme.systemGray; font.pixelSize: 17 }
    }

    NavigationLink {
        id: howToPlayLink
        onDeactivated: howToPlayLink.isActive = false
        destination: Component {
            HowToPlay { gameVM: screen.gameVM }
        }
    }
    NavigationLink {
        id: usernameLink
        onDeactivated: usernameLink.isActive = false
        // The name as it is when the page opens.
        destinationProperties: () => ({ username: screen.gameVM.model.user.username })
        destination: Component {
            ChangeUsername { gameVM: screen.gameVM }
        }
    }
    NavigationLink {
        id: flagLink
        onDeactivated: flagLink.isActive = false
        destination: Component {
            ChooseFlag {
                gameVM: screen.gameVM
                statsVM: screen.statsVM
            }
        }
    }
    NavigationLink {
        id: changePasswordLink
        onDeactivated: changePasswordLink.isActive = false
        destination: Component {
            ChangePassword {
                gamesVM: screen.gamesVM
                gameVM: screen.gameVM
                badEmail: false
            }
        }
    }
    NavigationLink {
        id: logOutLink
        onDeactivated: logOutLink.isActive = false
        destination: Component {
            LogOutStruct2 {
                gamesVM: screen.gamesVM
                gameVM: screen.gameVM
                isAnon: screen.isAnon
                userUid: screen.userUid
                isPresentingConfirm: false
                isPresentingConfirmDelete: false
            }
        }
    }
}
