import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// The "Log out" screen: signs out, or deletes the account, each behind a confirmation. What follows
// a sign-out or a deletion is the root view's business.
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    required property PastGamesVM gamesVM
    required property LexaroVM gameVM
    required property bool isAnon
    required property string userUid
    property bool isPresentingConfirm: false
    property bool isPresentingConfirmDelete: false
    property var dismiss: function() {}

    readonly property string navigationTitle: "Log out"

    function confirmLogOut() {
        authModel.signOut()
    }

    // A second request while one runs would fail after the first succeeded and cut its notice short.
    function confirmDelete() {
        if (authModel.isDeleteProgress)
            return
        authModel.deleteUser()
    }

    GroupedList {
        anchors.fill: parent

        GroupedSection {
            header: "Log Out"
            GroupedRow {
                objectName: "logOutRow"
                tappable: true
                onClicked: screen.isPresentingConfirm = true
                SystemImage {
                    name: "arrow.uturn.backward"
                    color: Theme.purpleAccent
                    pointSize: 17
                }
                Text {
                    Layout.fillWidth: true
                    text: "Logout"
                    color: Theme.purpleAccent
                    font.pixelSize: 17
                }
            }
        }

        GroupedSection {
            header: "Delete your account"
            GroupedRow {
                objectName: "deleteRow"
                tappable: !screen.authModel.isDeleteProgress
                onClicked: if (!screen.authModel.isDeleteProgress) screen.isPresentingConfirmDelete = true
                Spinner {
                    objectName: "deleteSpinner"
                    visible: screen.authModel.isDeleteProgress
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                }
                Text {
                    objectName: "deleteText"
                    visible: !screen.authModel.isDeleteProgress
                    Layout.fillWidth: true
                    text: "Delete Account"
                    color: Theme.purpleAccent
                    font.pixelSize: 17
                }
            }
            GroupedRow {
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "Deleting your account erases all your data permanently."
                    color: Theme.primaryLabel
                    font.pixelSize: 17
                }
            }
        }
    }

    ConfirmationDialog {
        objectName: "logOutDialog"
        isPresented: screen.isPresentingConfirm && screen.visible
        onDismissed: screen.isPresentingConfirm = false
        title: "Are you sure?"
        actionText: "Log Out"
        onConfirmed: screen.confirmLogOut()
    }
    ConfirmationDialog {
        objectName: "deleteDialog"
        isPresented: screen.isPresentingConfirmDelete && screen.visible
        onDismissed: screen.isPresentingConfirmDelete = false
        title: "Are you sure?"
        actionText: "Delete now"
        onConfirmed: screen.confirmDelete()
    }
}
