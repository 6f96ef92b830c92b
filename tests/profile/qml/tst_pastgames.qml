import QtQuick
import QtTest
import Lexaro
import LexaroTest

ProfileFixture {
    id: test
    name: "PastGames"

    function init() {
        resetWorld()
    }

    function rows(screen) {
        return findChild(screen, "historyRows")
    }

    function rowText(row, name) {
        return findChild(row, name).text
    }

    function test_modes_data() {
        return [
            { tag: "own, 130 games", own: true, games: 130, rows: 100, more: true, afterMore: 130 },
            { tag: "own, exactly 100", own: true, games: 100, rows: 100, more: false, afterMore: 100 },
            { tag: "own, 3 games", own: true, games: 3, rows: 3, more: false, afterMore: 3 },
            { tag: "other, 70 games", own: false, games: 70, rows: 50, more: false, afterMore: 50 },
        ]
    }

    function test_modes(data) {
        const uid = data.own ? "u1" : "u2"
        seedGames(uid, data.games, 30, 60)
        if (data.own)
            TestEnv.gamesVM.getGames()
        const stack = showHistory(uid, 100)
        const screen = stack.currentItem
        compare(screen.navigationTitle, "Game History")
        tryCompare(rows(screen), "count", data.rows)
        compare(findChild(screen, "showMoreButton").visible, data.more)
        compare(findChild(screen, "noGamesText").visible, false)
        // Newest first.
        compare(rowText(rows(screen).itemAt(0), "scoreText"), "Score: 1")
        if (data.more) {
            tap(findChild(screen, "showMoreButton"))
            compare(screen.gamesShown, 150)
            tryCompare(rows(screen), "count", data.afterMore)
            compare(findChild(screen, "showMoreButton").visible, false)
        }
        // Another player's list is read each time the screen is shown; the own one never here.
        compare(count(reads(), "users/" + uid + "/games"), data.own ? 0 : 1)
    }

    function test_rowWording_data() {
        return [
            { tag: "own, just now", own: true, ago: 219, age: "Just now" },
            { tag: "own, minutes", own: true, ago: 220, age: "3 mins ago" },
            { tag: "own, hours", own: true, ago: 3600, age: "1 hours ago" },
            { tag: "own, days", own: true, ago: 172800, age: "2 days ago" },
            { tag: "other, just now", own: false, ago: 199, age: "Just now" },
            { tag: "other, today", own: false, ago: 59999, age: "Today" },
            { tag: "other, yesterday", own: false, ago: 60000, age: "Yesterday" },
            { tag: "other, days", own: false, ago: 259200, age: "3 days ago" },
        ]
    }

    function test_rowWording(data) {
        const uid = data.own ? "u1" : "u2"
        seedGames(uid, 1, data.ago, 0)
        if (data.own)
            TestEnv.gamesVM.getGames()
        const screen = showHistory(uid, 100).currentItem
        tryCompare(rows(screen), "count", 1)
        tryCompare(findChild(rows(screen).itemAt(0), "bestWordText"), "text",
                   (data.own ? "Best word: " : "Your best word: ") + "word0 for 10 points")
        const row = rows(screen).itemAt(0)
        compare(rowText(row, "ageText"), data.age)
        compare(rowText(row, "placeText"), "1st of 7")
    }

    function test_emptyAndLoading_data() {
        return [
            { tag: "own, no games", own: true, load: true, noGames: true, rows: 0, word: "" },
            { tag: "own, still loading", own: true, load: false, noGames: false, rows: 1, word: "Best word: loading... for 0 points" },
            { tag: "other, no games", own: false, load: true, noGames: false, rows: 1, word: "Your best word: nogamesplayed for 0 points" },
        ]
    }

    function test_emptyAndLoading(data) {
        if (data.own && data.load) {
            TestEnv.gamesVM.getGames()
            tryVerify(() => TestEnv.gamesVM.gameObjectsArrayAsStructs[0].yourTopWord === "nogamesplayed")
        }
        const screen = showHistory(data.own ? "u1" : "u2", 100).currentItem
        tryVerify(() => data.own || screen.pastGamesVM.gameObjectsArrayAsStructsAny[0].yourTopWord === "nogamesplayed")
        compare(findChild(screen, "noGamesText").visible, data.noGames)
        compare(rows(screen).count, data.rows)
        compare(findChild(screen, "showMoreButton").visible, false)
        if (data.rows > 0) {
            compare(rowText(rows(screen).itemAt(0), "bestWordText"), data.word)
            compare(rowText(rows(screen).itemAt(0), "placeText"), "0th of 0")
        }
    }

    // The own history lists every stored game, however old: the last 100 and more.
    function test_oldGamesListed() {
        seedGames("u1", 150, 60, 3 * 86400)
        TestEnv.gamesVM.getGames()
        const screen = showHistory("u1", 100).currentItem
        tryCompare(rows(screen), "count", 100)
        compare(rowText(rows(screen).itemAt(99), "ageText"), "297 days ago")
        tap(findChild(screen, "showMoreButton"))
        tryCompare(rows(screen), "count", 150)
        compare(rowText(rows(screen).itemAt(149), "ageText"), "447 days ago")
    }

    function test_rowOpensPostGame_data() {
        return [ { tag: "own", uid: "u1" }, { tag: "other", uid: "u2" } ]
    }

    function test_rowOpensPostGame(data) {
        seedGames(data.uid, 3, 30, 60)
        if (data.uid === "u1")
            TestEnv.gamesVM.getGames()
        const stack = showHistory(data.uid, 100)
        const screen = stack.currentItem
        tryCompare(rows(screen), "count", 3)
        tap(rows(screen).itemAt(1))
        tryCompare(stack, "depth", 2)
        const page = stack.currentItem
        compare(page.gameID, "g1")
        compare(page.userUid, data.uid)
        compare(page.isPostGameStatsOnly, false)
        compare(page.autoJoinText, "Joining in")
        compare(page.isAutoJoining, TestEnv.gameVM.model.user.autoJoin)
    }

    function test_signedOutIsOtherMode() {
        TestEnv.setNoUser()
        tryVerify(() => !AuthViewModel.hasUser)
        seedGames("u1", 2, 30, 60)
        const screen = showHistory("u1", 100).currentItem
        verify(!screen.isOwn)
        tryCompare(rows(screen), "count", 2)
        compare(rowText(rows(screen).itemAt(0), "bestWordText"), "Your best word: word0 for 10 points")
    }

    function test_pullToRefresh_data() {
        return [ { tag: "own", uid: "u1", listeners: 1, reads: 0 }, { tag: "other", uid: "u2", listeners: 0, reads: 2 } ]
    }

    function test_pullToRefresh(data) {
        seedGames(data.uid, 2, 30, 60)
        const screen = showHistory(data.uid, 100).currentItem
        const listeners = TestEnv.listenerCount("users/" + data.uid + "/games")
        screen.refresh()
        tryCompare(rows(screen), "count", 2)
        compare(TestEnv.listenerCount("users/" + data.uid + "/games") - listeners, data.listeners)
        compare(count(reads(), "users/" + data.uid + "/games"), data.reads)
    }
}
