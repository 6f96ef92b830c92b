pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Lexaro

// The profile's header: the player's name and flag, the "Edit Profile" badge on the own profile,
// the country and when the player was last online. Another player's last-online time is read each
// time the header is shown; the own profile's is cleared, as the player is online now.
Column {
    id: header

    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property string username
    required property string userUid
    // The signed-in player's id.
    required property string uid
    required property string country
    property bool editProfilePresented: false
    required property StatsViewModel statsVM

    readonly property bool isOwnProfile: uid === userUid
    readonly property string lastOnlineText: Figures.lastOnline(gamesVM.lastOnlineSeconds)

    spacing: Theme.standardSpacing
    leftPadding: Theme.standardPadding

    AppearanceAction {
        onAppeared: {
            if (header.isOwnProfile)
                header.gamesVM.lastOnlineSeconds = 0
            else
                header.gamesVM.getLastOnline(header.userUid)
        }
    }

    // A name too long for the card is elided; the flag stays whole beside it.
    Row {
        width: header.width - header.leftPadding - Theme.standardPadding
        spacing: 0
        Text {
            objectName: "usernameText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - flagBox.width)
            elide: Text.ElideRight
            text: header.username
            textFormat: Text.PlainText
            font: Fonts.bold(32)
            color: Theme.primaryLabel
        }
        Item {
            id: flagBox
            width: 8 + flag.width
            height: 5 + flag.height
            anchors.verticalCenter: parent.verticalCenter
            FlagImage {
                id: flag
                objectName: "flagImage"
                x: 8
                y: 5
                height: 40
                // The flags are drawn 4:3.
                width: 53
                code: Countries.countryCodeForName(header.country.toLowerCase())
            }
        }
    }

    AbstractButton {
        objectName: "editProfileButton"
        visible: header.isOwnProfile
        onClicked: header.editProfilePresented = !header.editProfilePresented
        contentItem: BadgeProfile {}
        background: null
        padding: 0
    }

    Sheet {
        objectName: "editProfileSheet"
        isPresented: header.editProfilePresented
        onDismissed: header.editProfilePresented = false
        content: Component {
            NavigationStack {
                id: editStack
                property var dismiss: function() {}
                tint: "white"
                initialItem: EditProfile {
                    gameVM: header.gameVM
                    statsVM: header.statsVM
                    dismiss: () => {
                        const close = editStack.dismiss
                        close()
                    }
                }
            }
        }
    }

    Text {
        objectName: "countryText"
        text: Countries.countryNameForCode(header.country)
        textFormat: Text.PlainText
        font: Fonts.regular(17)
        color: Theme.systemGray
    }

    Text {
        objectName: "lastOnlineText"
        visible: header.lastOnlineText !== ""
        text: header.lastOnlineText
        font.pixelSize: 17
        color: Theme.primaryLabel
    }
    Spinner {
        objectName: "lastOnlineSpinner"
        visible: header.lastOnlineText === "" && !header.isOwnProfile
        color: Theme.systemGray
    }
}
