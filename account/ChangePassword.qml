import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The password-reset screen of the settings: sends a reset mail to the address typed, as typed.
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    property string email: ""
    required property PastGamesVM gamesVM
    property bool showingAlert: false
    property bool shouldAnimate: false
    required property LexaroVM gameVM
    property bool badEmail: false

    function sendResetEmail() {
        shouldAnimate = true
        badEmail = false
        authModel.sendPasswordReset(email, function(error) {
            screen.shouldAnimate = false
            if (error !== null) {
                AccountForms.debugLog(error)
                screen.badEmail = true
                return
            }
            screen.resetEmailSent()
        })
    }

    function resetEmailSent() {
        showingAlert = true
        badEmail = false
        email = ""
    }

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
                text: "Reset your passsword"
                color: Theme.primaryLabel
                font: Fonts.bold(32)
            }

            FormTextField {
                objectName: "emailField"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                placeholderText: "Email"
                submitButton: resetButton
                text: screen.email
                onTextEdited: screen.email = text
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            }

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Enter your email to reset your password"
                color: Theme.systemGray
                font: Fonts.regular(15)
            }

            // While a request runs the button does nothing.
            AbstractButton {
                id: resetButton
                objectName: "resetButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                Layout.topMargin: Theme.standardPadding
                onClicked: if (!screen.shouldAnimate) screen.sendResetEmail()
                contentItem: Loader {
                    sourceComponent: screen.shouldAnimate ? resetBusy : resetIdle
                }
            }

            FormMessage {
                objectName: "badEmailMessage"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                visible: screen.badEmail
                text: "Invalid email"
            }

            Item { Layout.fillHeight: true }
        }
    }

    Alert {
        objectName: "resetSentAlert"
        isPresented: screen.showingAlert && screen.visible
        onDismissed: screen.showingAlert = false
        title: "Reset Password Email Sent"
        message: "Please check your email for a password reset link"
        buttonText: "Got it!"
    }

    Component { id: resetIdle; ChnagePasswordButtonStyle {} }
    Component { id: resetBusy; ChnagePasswordButtonStyleAnimated { shouldAnimate: true } }
}
