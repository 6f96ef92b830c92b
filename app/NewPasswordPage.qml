import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The page a password-reset link opens: the new password twice, then MailLinks sets it.
Item {
    id: page

    property string password: ""
    property string repeated: ""

    Flickable {
        id: scroll
        anchors.fill: parent
        contentHeight: form.implicitHeight

        ColumnLayout {
            id: form
            width: scroll.width
            spacing: Theme.standardSpacing

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 2 * Theme.standardPadding
                text: "Choose a new password"
                color: Theme.primaryLabel
                font: Fonts.bold(28)
            }
            Text {
                objectName: "resetAccount"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: Theme.standardPadding
                text: "for " + MailLinks.resetEmail
                color: Theme.systemGray
                font: Fonts.regular(15)
            }
            FormTextField {
                objectName: "newPasswordField"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                placeholderText: "New password"
                submitButton: saveButton
                secure: true
                text: page.password
                onTextEdited: page.password = text
            }
            FormTextField {
                objectName: "repeatPasswordField"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                placeholderText: "New password again"
                submitButton: saveButton
                secure: true
                text: page.repeated
                onTextEdited: page.repeated = text
            }
            FormMessage {
                objectName: "resetError"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.standardPadding
                Layout.rightMargin: Theme.standardPadding
                visible: MailLinks.resetError !== ""
                text: MailLinks.resetError
            }
            AbstractButton {
                id: saveButton
                objectName: "savePasswordButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.standardPadding
                onClicked: MailLinks.confirmReset(page.password, page.repeated)
                contentItem: Loader {
                    sourceComponent: MailLinks.resetBusy ? busyLabel : idleLabel
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    Component { id: idleLabel; ButtonLabel { title: "Save password" } }
    Component { id: busyLabel; BusyButtonLabel { } }
}
