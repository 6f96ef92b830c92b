pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The sign-in screen: signs in to an existing e-mail account, replacing the current one, or sends a
// password-reset mail. Every failure shows one fixed red line.
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    property string email: ""
    property string password: ""
    required property PastGamesVM gamesVM
    property bool showingAlert: false
    property bool shouldAnimate: false
    property bool isPasswordCorrect: true
    property bool passwordResetFilled: true
    required property LexaroVM gameVM
    required property StatsViewModel statsVM

    function signInTapped() {
        shouldAnimate = true
        authModel.signInWithEmail(email, password, gamesVM, signInResult)
    }

    // After "good" the busy label stays until the screens change for the new account.
    function signInResult(status) {
        AccountForms.debugLog(status)
        if (status !== "good") {
            shouldAnimate = false
            isPasswordCorrect = false
        }
    }

    function forgotPasswordTapped() {
        authModel.sendPasswordReset(email, passwordResetResult)
    }

    function passwordResetResult(error) {
        isPasswordCorrect = true
        if (error === null) {
            showingAlert = true
            return
        }
        passwordResetFilled = false
        AccountForms.debugLog(error)
    }

    function credentialsEdited() {
        isPasswordCorrect = true
        passwordResetFilled = true
    }

    onEmailChanged: credentialsEdited()
    onPasswordChanged: credentialsEdited()

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: form.implicitHeight
        ScrollIndicator.vertical: ScrollIndicator { active: true }

        ColumnLayout {
            id: form
            width: scroll.width
            spacing: Theme.standardSpacing

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2 * Theme.standardPadding
                text: "Sign In"
                color: Theme.primaryLabel
                font: Fonts.bold(32)
            }

            FormTextField {
                objectName: "emailField"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                placeholderText: "Email"
                submitButton: signInButton
                text: screen.email
                onTextEdited: screen.email = text
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            }
            FormTextField {
                objectName: "passwordField"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                placeholderText: "Password"
                submitButton: signInButton
                secure: true
                text: screen.password
                onTextEdited: screen.password = text
            }
            CredentialsMessage {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                isPasswordCorrect: screen.isPasswordCorrect
                passwordResetFilled: screen.passwordResetFilled
            }

            AbstractButton {
                id: signInButton
                objectName: "signInButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                Layout.topMargin: Theme.standardPadding
                onClicked: screen.signInTapped()
                contentItem: ComponentLoader {
                    sourceComponent: screen.shouldAnimate ? signInBusy : signInIdle
                }
            }

            AbstractButton {
                objectName: "signUpLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 6
                onClicked: signUpLink.isActive = true
                contentItem: Text {
                    text: "Create an account"
                    color: Theme.purpleAccent
                    font.pixelSize: 17
                }
                NavigationLink {
                    id: signUpLink
                    onDeactivated: signUpLink.isActive = false
                    // The name as it is when the page opens.
                    destinationProperties: () => ({ username: screen.gameVM.model.user.username })
                    destination: Component {
                        SignUp {
                            gamesVM: screen.gamesVM
                            gameVM: screen.gameVM
                            statsVM: screen.statsVM
                        }
                    }
                }
            }

            ForgotPasswordButton {
                Layout.alignment: Qt.AlignHCenter
                onClicked: screen.forgotPasswordTapped()
                showingAlert: screen.showingAlert
                onAlertDismissed: screen.showingAlert = false
                alertTitle: "Reset Password Sent"
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component { id: signInIdle; SignInButtonStyle {} }
    Component { id: signInBusy; SignInButtonStyleAnimated { shouldAnimate: true } }
}
