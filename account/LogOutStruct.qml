pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The "Log in / Sign up" page of the anonymous player's sheet: links to the sign-up and sign-in
// screens, and "Done", which closes the sheet through `dismiss` (set by the presenter).
Item {
    id: screen

    readonly property AuthViewModel authModel: AuthViewModel
    required property PastGamesVM gamesVM
    required property LexaroVM gameVM
    required property bool isAnon
    required property string userUid
    property bool isPresentingConfirm: false
    property bool isPresentingConfirmDelete: false
    required property StatsViewModel statsVM
    property var dismiss: function() {}

    readonly property string navigationTitle: "Log in / Sign up"
    property Component trailingToolbar: Component {
        ToolbarTextButton {
            objectName: "doneButton"
            text: "Done"
            onClicked: {
                const close = screen.dismiss
                close()
            }
        }
    }

    GroupedList {
        anchors.fill: parent

        GroupedSection {
            GroupedRow {
                objectName: "signUpRow"
                text: "Sign Up"
                leftPadding: 2 * Theme.standardPadding
                disclosure: true
                onClicked: signUpLink.isActive = true
            }
            GroupedRow {
                objectName: "signInRow"
                text: "Sign In"
                leftPadding: 2 * Theme.standardPadding
                disclosure: true
                onClicked: signInLink.isActive = true
            }
        }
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
    NavigationLink {
        id: signInLink
        onDeactivated: signInLink.isActive = false
        destination: Component {
            SignIn {
                gamesVM: screen.gamesVM
                gameVM: screen.gameVM
                statsVM: screen.statsVM
            }
        }
    }
}
