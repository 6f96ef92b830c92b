import QtQuick
import QtTest
import Lexaro
import LexaroTest
import "../../support/qml"

// Shared set-up of the profile tests: fresh view models over an empty store, a signed-in player
// "u1", and screens hosted in a navigation stack as the tabs host them.
PlayerTestCase {
    id: fixture
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: stackComponent
        NavigationStack {
            animated: false
            anchors.fill: parent
        }
    }
    Component { id: profileComponent; Profile {} }
    Component { id: historyComponent; PastGames {} }

    property int readMark: 0

    function signIn(uid, anonymous) {
        TestEnv.setUser(uid, anonymous)
        tryVerify(() => AuthViewModel.hasUser && AuthViewModel.userUid === uid)
    }

    function resetWorld() {
        TestEnv.reset()
        signIn("u1", true)
        mark()
    }

    function viewModels() {
        return { gameVM: TestEnv.gameVM, gamesVM: TestEnv.gamesVM, leaderboardVM: TestEnv.leaderboardVM,
                 statsVM: TestEnv.statsVM, ads: TestEnv.ads }
    }

    // One-shot reads, server calls and auth operations from here on.
    function mark() {
        readMark = TestEnv.readLog().length
        TestEnv.markCalls()
        TestEnv.markAuth()
    }
    function reads() { return TestEnv.readLog().slice(readMark) }

    function ago(seconds) { return new Date(TestEnv.now().getTime() - seconds * 1000) }

    // users/{uid}: the player's record as the live game reads it.
    function seedPlayer(uid, username, country, rating, rank, gamesPlayed, uniqueWords) {
        TestEnv.setDocument("users/" + uid, {
            username: username, uid: uid, country: country, countrycode: country, autoplay: true,
            rating: TestEnv.real(rating), rank: rank, gamesplayed: gamesPlayed, uniquewords: uniqueWords
        })
    }

    function seedSummary(uid, rating, rank, gamesPlayed, uniqueWords) {
        TestEnv.setDocument("users/" + uid + "/statssummary/statssummary", {
            rating: TestEnv.real(rating), rank: rank, gamesplayed: gamesPlayed, uniquewords: uniqueWords
        })
    }

    // `count` games of `uid`, game i (0 the newest) played newestSecondsAgo + i * stepSeconds ago,
    // scoring i + 1, stored as the host stores them: up to 100 games a document, the newer games in
    // the document with the newer "date".
    function seedGames(uid, count, newestSecondsAgo, stepSeconds) {
        const documents = Math.ceil(count / 100)
        for (let d = 0; d < documents; ++d) {
            const games = []
            for (let i = d * 100; i < Math.min(count, (d + 1) * 100); ++i)
                games.push({ highestword: "word" + i, gameID: "g" + i, highestwordvalue: 10 + i, totalplayers: 7,
                             rank: i % 7 + 1, score: i + 1, gameDate: ago(newestSecondsAgo + i * stepSeconds),
                             uid: uid, username: "player" })
            TestEnv.setDocument("users/" + uid + "/games/" + (documents - d), { date: ago(d), games: games })
        }
    }

    function setLastOnline(uid, secondsAgo) {
        TestEnv.setDocument("lastonline/" + uid, { lastonline: ago(secondsAgo) })
    }

    // A navigation stack showing `component` built with `properties`.
    function showInStack(component, properties) {
        const stack = createTemporaryObject(stackComponent, fixture)
        const page = stack.push(component, properties)
        verify(page !== null, "the page builds with its arguments")
        tryVerify(() => page.visible && page.width > 0)
        return stack
    }

    // A profile as the callers build it, for `uid`.
    function showProfile(uid, username, country, isAnon) {
        const vms = viewModels()
        return showInStack(profileComponent, {
            gamesVM: vms.gamesVM, isAnon: isAnon, gameVM: vms.gameVM, leaderboardVM: vms.leaderboardVM,
            goToSettings: false, userUid: uid, username: username, countryCode: country, type: "false",
            statsVM: vms.statsVM, country: country, ads: vms.ads, profileTitle: "Profile", isShowingHelp: false
        })
    }

    function showHistory(uid, gamesShown) {
        const vms = viewModels()
        return showInStack(historyComponent, {
            pastGamesVM: vms.gamesVM, gameVM: vms.gameVM, leaderboardVM: vms.leaderboardVM, userUid: uid,
            statsVM: vms.statsVM, gamesShown: gamesShown, ads: vms.ads
        })
    }

    function count(list, value) {
        return list.filter(v => v === value).length
    }
}
