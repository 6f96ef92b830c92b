pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The "Edit Profile" list of the own profile's sheet: the username and the flag. "Done" closes the
// sheet through `dismiss` (set by the presenter).
Item {
    id: screen

    required property LexaroVM gameVM
    property var dismiss: function() {}
    required property StatsViewModel statsVM

    readonly property string navigationTitle: "Edit Profile"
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

    AppearanceAction {
        onAppeared: screen.gameVM.initAutoplay()
    }

    GroupedList {
        anchors.fill: parent

        GroupedSection {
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
        }
    }

    NavigationLink {
        id: usernameLink
        onDeactivated: usernameLink.isActive = false
        // The name as it is when the page opens.
        destinationProperties: () => ({ username: screen.gameVM.model.user.username })
        destination: Component {
            ChangeUsername {
                gameVM: screen.gameVM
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
