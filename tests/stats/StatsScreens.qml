import QtQuick
import Lexaro
import LexaroTest
import "qml"

// The screens of the screenshot harness: "leaderboard", "stats" (a page with the statistics block
// of the signed-in player) or "words" (that player's unique words), over a seeded store: ten ranked
// players, the signed-in one with twelve rated games, a best word and most used words.
Rectangle {
    id: root

    required property string screen
    readonly property string uid: "me"

    color: Theme.darkBG

    StatsStore { id: docs }

    function seed() {
        const names = ["wordsmith", "lexi", "quillon", "tamsin", "ann", "borja", "kenji", "ola", "mira", "zed"]
        const countries = ["Germany", "Japan", "France", "Canada", "Spain", "Brazil", "Japan", "Norway", "India", "Kenya"]
        docs.setLeaderboard(names.map((name, i) => ({ uid: i === 4 ? uid : name, username: name, country: countries[i],
                                                      rating: 0.7412 - i * 0.0213, premium: i % 3 === 0 })), 7)
        docs.setPersonalStats(uid, "jukebox", 38, { J: "3", U: "0", K: "doubled", E: "1", B: "trippled", O: "0", X: "2" },
                              [{ word: "tea", frequency: 41 }, { word: "eat", frequency: 33 }, { word: "ate", frequency: 27 },
                               { word: "oat", frequency: 19 }, { word: "toe", frequency: 12 }, { word: "tee", frequency: 4 }])
        docs.setRatingHistory(uid, [0.512, 0.55, 0.538, 0.601, 0.58, 0.623, 0.61, 0.655, 0.642, 0.67, 0.661, 0.6936])
        docs.setSummary(uid, 0.6936, 5, 12, 9)
        docs.setUniqueWords(uid, ["about", "axe", "apple", "bee", "cab", "jukebox", "quiz", "slab", "zebra"])
        TestEnv.setUser(uid, true)
        // What the signed-in tabs load at start.
        TestEnv.leaderboardVM.listenLeaderboard(uid)
        TestEnv.statsVM.loadUniqueWords(uid)
        TestEnv.statsVM.loadStatsSummary(uid)
    }

    Component.onCompleted: {
        seed()
        navigation.active = true
    }

    Loader {
        id: navigation
        anchors.fill: parent
        active: false
        sourceComponent: NavigationStack {
            animated: false
            initialItem: root.screen === "leaderboard" ? leaderboard : root.screen === "stats" ? stats : words
        }
    }

    Component {
        id: leaderboard
        LeaderboardView {
            leaderboardVM: TestEnv.leaderboardVM
            gameVM: TestEnv.gameVM
            gamesVM: TestEnv.gamesVM
            statsVM: TestEnv.statsVM
            ads: TestEnv.ads
        }
    }

    Component {
        id: stats
        Flickable {
            readonly property string navigationTitle: "Profile"
            readonly property Component trailingToolbar: block.refreshButton
            contentHeight: block.implicitHeight
            Stats {
                id: block
                x: Theme.standardPadding
                width: parent.width - 2 * Theme.standardPadding
                isGlobalStats: false
                dividerLine: false
                userUid: root.uid
                uid: root.uid
                leaderboardVM: TestEnv.leaderboardVM
                statsVM: TestEnv.statsVM
                rank: 0
                totalPlayers: 0
                gameVM: TestEnv.gameVM
                gamesVM: TestEnv.gamesVM
                ads: TestEnv.ads
            }
        }
    }

    Component {
        id: words
        UniqueWordList {
            readonly property string navigationTitle: "Unique Words"
            pastGamesVM: TestEnv.gamesVM
            userUid: root.uid
            statsVM: TestEnv.statsVM
            uid: root.uid
        }
    }
}
