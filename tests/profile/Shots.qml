import QtQuick
import QtQuick.Controls
import Lexaro
import LexaroTest

// The scenes profile_screenshots renders over a seeded store: the own profile of a new player as
// its statistics arrive after the first and after the fifth game, one with a 20-letter name, its two
// sheets, the post-game scoreboard with two long names, and the flag picker.
Window {
    id: window

    width: 390
    height: 2100
    visible: true
    color: Theme.darkBG

    readonly property string uid: "u1"
    property Item page: null

    function ago(seconds) {
        return new Date(TestEnv.now().getTime() - seconds * 1000)
    }

    // The player's record, summary, recent games, statistics and rating history after `games` games.
    function seed(games) {
        TestEnv.setDocument("users/" + uid, {
            username: "WittyIbis21", uid: uid, country: "fr", countrycode: "fr", autoplay: true,
            rating: TestEnv.real(0.61), rank: 0, gamesplayed: games, uniquewords: 2 * games
        })
        TestEnv.setDocument("users/" + uid + "/statssummary/statssummary", {
            rating: TestEnv.real(0.61), rank: 0, gamesplayed: games, uniquewords: 2 * games
        })
        const played = []
        for (let i = 0; i < games; ++i)
            played.push({ highestword: "jukebox", gameID: "g" + i, highestwordvalue: 21, totalplayers: 3,
                          rank: 1 + i % 3, score: 30 + i, gameDate: ago(300 + 120 * i), uid: uid, username: "WittyIbis21" })
        TestEnv.setDocument("users/" + uid + "/games/1", { date: ago(0), games: played })
        TestEnv.setDocument("users/" + uid + "/advancedstats/personalstats", games === 0 ? {} : {
            allletters: { J: "3", U: "0", K: "doubled", E: "1", B: "trippled", O: "0", X: "2" },
            wordfrequencyarray: [{ word: "jukebox", frequency: games }, { word: "tea", frequency: games },
                                 { word: "oat", frequency: 1 }],
            topWord: { word: "jukebox", points: 21 }
        })
        const ratings = []
        for (let i = 0; i < games; ++i)
            ratings.push({ topNRating: TestEnv.real(0.55 + i / 50) })
        TestEnv.setDocument("newleaderboardusers/" + uid + "/leaderboardarray/1", { leaderboardarray: ratings })
    }

    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // The own profile as the tab shows it: first over a new player's data, then the loads its
    // appearance starts once the host has written the statistics of `games` games.
    function showProfile(games, name) {
        seed(0)
        TestEnv.setUser(uid, true)
        TestEnv.gameVM.getUserData()
        TestEnv.gamesVM.getGames()
        TestEnv.leaderboardVM.listenLeaderboard(uid)
        TestEnv.statsVM.loadStatsSummary(uid)
        page = stack.push(profileComponent, {
            gamesVM: TestEnv.gamesVM, isAnon: true, gameVM: TestEnv.gameVM, leaderboardVM: TestEnv.leaderboardVM,
            goToSettings: false, userUid: uid, username: name || "WittyIbis21", countryCode: "fr", type: "Anonymous",
            statsVM: TestEnv.statsVM, country: "fr", ads: TestEnv.ads, profileTitle: "Profile", isShowingHelp: false
        })
        gamesToSeed = games
    }

    // The games of the shown profile, written once it has settled over a new player's data.
    property int gamesToSeed: 0
    function seedGames() {
        if (gamesToSeed === 0)
            return
        seed(gamesToSeed)
        gamesToSeed = 0
        findNamed(page, "statsBlock").appear()
    }

    function showScoreboard() {
        TestEnv.setUser(uid, true)
        TestEnv.setModel({ user: { uid: uid, username: "WittyIbis21", autoJoin: true }, betweenTimeRemaining: 37 })
        const entry = (id, name, rank, score, country, word, value) => ({
            uid: id, username: name, rank: rank, score: score, country: country, gameID: "g1", highestword: word,
            highestwordvalue: value, answerArray: [], avgwordank2: TestEnv.real(0), avgwordank: TestEnv.real(0),
            gameDate: ago(60), gameLetters: {}, premium: false, totalplayers: 3, value: TestEnv.real(0)
        })
        TestEnv.setDocument("games2/g1", {
            gameID: "g1", date: ago(120),
            allranks: [entry("u2", "MagnificentOtter2024", 1, 58, "Canada", "quizzes", 31),
                       entry(uid, "WittyIbisWittyIbis21", 2, 40, "France", "jukebox", 21),
                       entry("u3", "ann", 3, 12, "Germany", "", 0)],
            totalPossibleWords: 412, topWord: "quizzes", topWordValue: 31, bestWordUsername: "MagnificentOtter2024",
            bestWordPlayed: "quizzes", bestWordPlayedScore: 31
        })
        TestEnv.setDocument("testRatingDelta/g1", { allPlayersRatingChanges: [
            { uid: "u2", gameid: "g1", didPlayThreeWords: true, newUser: false, ratingDelta: TestEnv.real(0.0123) },
            { uid: uid, gameid: "g1", didPlayThreeWords: true, newUser: true, ratingDelta: TestEnv.real(0) },
            { uid: "u3", gameid: "g1", didPlayThreeWords: true, newUser: false, ratingDelta: TestEnv.real(-0.045) }] })
        TestEnv.setDocument("newleaderboardusers/" + uid + "/games/g1", {
            newuser: true, date: ago(60), previousrating: TestEnv.real(0), ratingdelta: TestEnv.real(0),
            topNRating: TestEnv.real(0), ratingobj: {} })
        page = stack.push(postGameComponent, {
            gameVM: TestEnv.gameVM, leaderboardVM: TestEnv.leaderboardVM, gameID: "g1", userUid: uid,
            isAutoJoining: true, isPostGameStatsOnly: false, gamesVM: TestEnv.gamesVM, statsVM: TestEnv.statsVM,
            autoJoinText: "Joining in", ads: TestEnv.ads })
    }

    function show(name) {
        const box = findNamed(page, "signUpBox")
        if (box)
            box.ellpsisPresented = false
        if (page && page.isShowingHelp)
            page.isShowingHelp = false
        while (stack.depth > 1)
            stack.pop()
        TestEnv.reset()
        gamesToSeed = 0
        if (name === "profileFirstGame") {
            showProfile(1)
        } else if (name === "profileFifthGame") {
            showProfile(5)
        } else if (name === "profileLongName") {
            showProfile(1, "WittyIbisWittyIbis21")
        } else if (name === "howToPlaySheet") {
            showProfile(1)
            page.isShowingHelp = true
        } else if (name === "signUpSheet") {
            showProfile(1)
            findNamed(page, "signUpBox").ellpsisPresented = true
        } else if (name === "scoreboard") {
            showScoreboard()
        } else if (name === "flagPicker") {
            page = stack.push(flagComponent, { gameVM: TestEnv.gameVM, statsVM: TestEnv.statsVM })
        }
    }

    NavigationStack {
        id: stack
        anchors.fill: parent
        animated: false
        tint: "white"
        initialItem: Item { }
    }

    Component { id: profileComponent; Profile { } }
    Component { id: postGameComponent; PostGameStats { } }
    Component { id: flagComponent; ChooseFlag { } }
}
