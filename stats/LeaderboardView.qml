import QtQuick
import Lexaro

// The Leaderboard tab's screen: for now only its title, the month's name and " Leaderboard".
Item {
    id: screen

    required property QtObject leaderboardVM
    readonly property QtObject authModel: AuthViewModel
    required property QtObject gameVM
    required property QtObject gamesVM
    required property QtObject statsVM
    required property QtObject ads

    readonly property string navigationTitle: leaderboardVM.monthName + " Leaderboard"
}
