import QtQuick
import Lexaro

// A player's profile screen: for now only its title.
Item {
    id: screen

    readonly property QtObject authModel: AuthViewModel
    required property QtObject gamesVM
    required property bool isAnon
    required property QtObject gameVM
    required property QtObject leaderboardVM
    // Initial values of the screen's own state.
    property bool goToSettings: false
    required property string userUid
    required property string username
    required property string countryCode
    required property string type
    required property QtObject statsVM
    required property string country
    required property QtObject ads
    property string profileTitle: "Profile"
    property bool isShowingHelp: false

    readonly property string navigationTitle: profileTitle
}
