import QtQuick
import Lexaro

// The Leaderboard tab's screen: for now only its title, the month's name and " Leaderboard".
Item {
    id: screen

    required property LeaderboardVM leaderboardVM
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    readonly property string navigationTitle: leaderboardVM.monthName + " Leaderboard"
}
