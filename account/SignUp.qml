pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The sign-up screen: an anonymous player turns the account into an e-mail account with a checked
// username, a flag and an age. Sign Up checks the username with the server, then the age here,
// then links the account; each failure switches on one fixed red line.
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    property string email: ""
    property string password: ""
    required property string username
    property string age: ""
    property bool showingAlert: false
    property bool shouldAnimate: false
    property bool isPasswordCorrect: true
    property bool isUsernameCorrect: true
    property bool isAgeCorrect: true
    property bool passwordResetFilled: true
    property bool shouldAnimateUsername: false
    required property PastGamesVM gamesVM
    required property LexaroVM gameVM
    required property StatsViewModel statsVM

    readonly property string flagCode: Countries.countryCodeForName(gameVM.model.user.country.toLowerCase())

    function signUpTapped() {
        isUsernameCorrect = true
        isPasswordCorrect = true
        isAgeCorrect = true
        shouldAnimate = true
        authModel.checkUsername(username, usernameChecked)
    }

    // The fields are read as they are now, not as they were at the tap.
    function usernameChecked(status) {
        if (status !== "good") {
            isUsernameCorrect = false
            shouldAnimate = false
            return
        }
        if (AccountForms.checkAge(age) !== "good") {
            isAgeCorrect = false
            shouldAnimate = false
            return
        }
        authModel.signUpWithEmail(email, password, username, AccountForms.ageValue(age), signUpResult)
    }

    function signUpResult(status) {
        AccountForms.debugLog(status)
        if (status !== "good") {
            shouldAnimate = false
            isPasswordCorrect = false
        }
    }

    function randomUsernameTapped() {
        shouldAnimateUsername = true
        authModel.getRandomUsername(function(status) {
            if (status === "good")
                screen.username = screen.authModel.randomUsername
            screen.shouldAnimateUsername = false
        })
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

    onUsernameChanged: credentialsEdited()
    onEmailChanged: credentialsEdited()
    onPasswordChanged: credentialsEdited()
    onAgeChanged: {
        const digits = AccountForms.filterAgeDigits(age)
        if (digits !== age)
            age = digits
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: form.implicitHeight
        ScrollIndicator.vertical: ScrollIndicator { active: true }

        ColumnLayout {
            id: form
            width: scroll.width
            spacing: 0

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2 * Theme.standardPadding
                text: "Sign Up"
                color: Theme.primaryLabel
                font: Fonts.bold(32)
            }

            ColumnLayout {
                Layout.margins: Theme.standardPadding
                spacing: 3
                FormSectionLabel { text: "Username" }
                RowLayout {
                    spacing: Theme.standardSpacing
                    FormTextField {
                        id: usernameField
                        objectName: "usernameField"
                        Layout.fillWidth: true
                        placeholderText: "Username"
                        submitButton: signUpButton
                        text: screen.username
                        onTextEdited: screen.username = text
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    }
                    AbstractButton {
                        objectName: "randomUsernameButton"
                        implicitWidth: 32
                        implicitHeight: 32
                        onClicked: screen.randomUsernameTapped()
                        contentItem: ComponentLoader {
                            sourceComponent: screen.shouldAnimateUsername ? dieBusy : dieIdle
                        }
                    }
                }
                FormMessage {
                    objectName: "usernameMessage"
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.standardSpacing - 3
                    visible: !screen.isUsernameCorrect
                    text: "Username is not available"
                }
            }

            FormSectionLabel {
                Layout.leftMargin: Theme.standardPadding
                text: "Flag"
            }

            AbstractButton {
                objectName: "flagRow"
                Layout.fillWidth: true
                Layout.margins: Theme.standardPadding
                Layout.topMargin: 3
                implicitHeight: flagRow.implicitHeight + 2 * Theme.standardPadding
                onClicked: flagLink.isActive = true
                background: Rectangle {
                    radius: 5
                    color: Theme.secondarySystemBackground
                }
                contentItem: Item {
                    RowLayout {
                        id: flagRow
                        anchors.fill: parent
                        anchors.margins: Theme.standardPadding
                        Text {
                            text: "Choose a Flag"
                            color: Theme.primaryLabel
                            font.pixelSize: 17
                        }
                        Item { Layout.fillWidth: true }
                        FlagImage {
                            objectName: "flagImage"
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 30
                            code: screen.flagCode
                        }
                        SystemImage {
                            name: "chevron.forward"
                            color: "white"
                            pointSize: 17
                        }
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
            }

            ColumnLayout {
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                Layout.bottomMargin: Theme.standardPadding
                spacing: 3
                FormSectionLabel { text: "Age" }
                FormTextField {
                    objectName: "ageField"
                    Layout.fillWidth: true
                    placeholderText: "Age"
                    submitButton: signUpButton
                    text: screen.age
                    onTextEdited: screen.age = text
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                }
                FormMessage {
                    objectName: "ageMessage"
                    Layout.fillWidth: true
                    visible: !screen.isAgeCorrect
                    text: "Must be 18 to sign up"
                }
            }

            ColumnLayout {
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                spacing: 3
                FormSectionLabel { text: "Email & Password" }
                FormTextField {
                    objectName: "emailField"
                    Layout.fillWidth: true
                    placeholderText: "Email"
                    submitButton: signUpButton
                    text: screen.email
                    onTextEdited: screen.email = text
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                }
                FormTextField {
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    placeholderText: "Password"
                    submitButton: signUpButton
                    secure: true
                    text: screen.password
                    onTextEdited: screen.password = text
                }
                CredentialsMessage {
                    Layout.fillWidth: true
                    isPasswordCorrect: screen.isPasswordCorrect
                    passwordResetFilled: screen.passwordResetFilled
                }
            }

            AbstractButton {
                id: signUpButton
                objectName: "signUpButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                Layout.topMargin: Theme.standardPadding
                Layout.bottomMargin: 5
                onClicked: screen.signUpTapped()
                contentItem: ComponentLoader {
                    sourceComponent: screen.shouldAnimate ? signUpBusy : signUpIdle
                }
            }

            AbstractButton {
                objectName: "signInLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 6
                onClicked: signInLink.isActive = true
                contentItem: Text {
                    text: "Sign In"
                    color: Theme.purpleAccent
                    font.pixelSize: 17
                }
                // Loaded by name: the sign-in screen links back here, and QML types cannot name each
                // other both ways.
                NavigationLink {
                    id: signInLink
                    onDeactivated: signInLink.isActive = false
                    destinationProperties: () => ({ gamesVM: screen.gamesVM, gameVM: screen.gameVM,
                                                    statsVM: screen.statsVM })
                    destination: Qt.createComponent("SignIn.qml")
                }
            }

            ForgotPasswordButton {
                Layout.alignment: Qt.AlignHCenter
                onClicked: screen.forgotPasswordTapped()
                showingAlert: screen.showingAlert
                onAlertDismissed: screen.showingAlert = false
                alertTitle: "Reset Pssword Sent"
            }

            Item { Layout.fillHeight: true }
        }
    }

    Component { id: dieIdle; RandomUsernameButton {} }
    Component { id: dieBusy; RandomUsernameButtonAnimated {} }
    Component { id: signUpIdle; SignUpButtonStyle {} }
    Component { id: signUpBusy; SignUpButtonStyleAnimated { shouldAnimate: true } }
}
