import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// Picks a new username: the server says whether it is free, then renames the player. The new name
// reaches the screens through the player's record, never from here.
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    property bool isUsernameCorrect: true
    required property string username
    property bool shouldAnimateUsername: false
    property bool shouldAnimate: false
    required property LexaroVM gameVM
    property bool usernameSuccess: false
    property bool usernameFail: false

    function randomUsernameTapped() {
        shouldAnimateUsername = true
        Haptics.light()
        authModel.getRandomUsername(function(status) {
            if (status === "good")
                screen.username = screen.authModel.randomUsername
            screen.shouldAnimateUsername = false
        })
    }

    function changeUsernameTapped() {
        isUsernameCorrect = true
        shouldAnimate = true
        usernameFail = false
        usernameSuccess = false
        Haptics.light()
        authModel.checkUsername(username, function(status) {
            if (status !== "good") {
                screen.isUsernameCorrect = false
                screen.shouldAnimate = false
                return
            }
            // The name as it is now, also when edited while the check ran.
            screen.gameVM.updateUsername(screen.username, screen.renamed)
        })
    }

    function renamed(status) {
        shouldAnimate = false
        usernameSuccess = status === "good"
        usernameFail = !usernameSuccess
        if (usernameSuccess)
            Haptics.heavy()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.standardPadding
        spacing: 3

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Theme.standardPadding
            text: "Change your username"
            color: Theme.primaryLabel
            font: Fonts.bold(32)
        }
        FormSectionLabel {
            Layout.fillWidth: true
            text: "Username"
        }
        RowLayout {
            spacing: Theme.standardSpacing
            FormTextField {
                objectName: "usernameField"
                Layout.fillWidth: true
                placeholderText: "Username"
                submitButton: changeUsernameButton
                text: screen.username
                onTextEdited: screen.username = text
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            }
            AbstractButton {
                objectName: "randomUsernameButton"
                implicitWidth: 32
                implicitHeight: 32
                onClicked: screen.randomUsernameTapped()
                contentItem: Loader {
                    sourceComponent: screen.shouldAnimateUsername ? dieBusy : dieIdle
                }
            }
        }
        FormMessage {
            objectName: "unavailableMessage"
            Layout.fillWidth: true
            visible: !screen.isUsernameCorrect
            text: "Username is not available"
        }
        FormMessage {
            objectName: "changedMessage"
            Layout.fillWidth: true
            visible: screen.usernameSuccess
            success: true
            text: "Username changed"
        }
        FormMessage {
            objectName: "errorMessage"
            Layout.fillWidth: true
            visible: screen.usernameFail
            text: "Error"
        }
        AbstractButton {
            id: changeUsernameButton
            objectName: "changeUsernameButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: Theme.standardPadding
            Layout.rightMargin: Theme.standardPadding
            Layout.topMargin: Theme.standardPadding
            onClicked: screen.changeUsernameTapped()
            contentItem: Loader {
                sourceComponent: screen.shouldAnimate ? changeBusy : changeIdle
            }
        }
        Item { Layout.fillHeight: true }
    }

    Component { id: dieIdle; RandomUsernameButton { } }
    Component { id: dieBusy; RandomUsernameButtonAnimated { } }
    Component { id: changeIdle; ChangeUserButtonStyle { } }
    Component { id: changeBusy; ChangeUserButtonStyleAnimated { shouldAnimate: true } }
}
