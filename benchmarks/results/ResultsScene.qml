import QtQuick
import Lexaro

// The post-game screen's content over the live-game view model, for bench_results_arrival: summary,
// scoreboard and analysis of the game just played, as the first player sees them.
Rectangle {
    id: scene

    required property LexaroVM gameVM

    width: 390
    height: 844
    color: Theme.darkBG

    PostGameStatsContent {
        anchors.fill: parent
        gameVM: scene.gameVM
        allRanksArray: scene.gameVM.model.allRanksArray
        gameID: ""
        leaderboardVM: null
        userUid: "player0"
        isPostGameStatsOnly: true
        gamesVM: null
        statsVM: null
        ads: null
    }
}
