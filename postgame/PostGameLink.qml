import QtQuick
import Lexaro

// Opens the post-game screen of one past game of a player, as the game history and the profile's
// recent games do: not part of the game flow, with the auto-join switch seeded from the signed-in
// player's setting.
NavigationLink {
    id: link

    required property LexaroVM gameVM
    required property LeaderboardVM leaderboardVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM
    required property ViewController2 ads

    // The game and player of the page on the stack, or of the one to push.
    property string gameID
    property string userUid

    function open(gameID, userUid) {
        link.gameID = gameID
        link.userUid = userUid
        isActive = true
    }

    onDeactivated: isActive = false
    destination: Component { PostGameStats {} }
    destinationProperties: () => ({
        gameVM: link.gameVM,
        leaderboardVM: link.leaderboardVM,
        gameID: link.gameID,
        userUid: link.userUid,
        isAutoJoining: link.gameVM.model.user.autoJoin,
        isPostGameStatsOnly: false,
        gamesVM: link.gamesVM,
        statsVM: link.statsVM,
        autoJoinText: "Joining in",
        ads: link.ads
    })
}
