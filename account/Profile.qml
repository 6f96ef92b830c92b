import QtQuick
import Lexaro

// A player's profile screen: for now only its title.
Item {
    id: screen

    required property PastGamesVM gamesVM
    required property bool isAnon
    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    // Initial values of the screen's own state.
    property bool goToSettings: false
    required property string userUid
    required property string username
    required property string countryCode
    required property string type
    required property StatsViewModel statsVM
    required property string country
    required property ViewController2 ads
    property string profileTitle: "Profile"
    property bool isShowingHelp: false

    readonly property string navigationTitle: profileTitle
}
