import QtQml
import LexaroTest

// Stored statistics documents in the shapes the host writes them, and what the screens asked of
// the store and the functions since mark().
QtObject {
    property int readMark: 0

    // The monthly leaderboard, best first: {uid, username, country, rating, premium}.
    function setLeaderboard(entries, minutesAgo) {
        TestEnv.setDocument("newleaderboardarray/leaderboardarray/leaderboardarray/current", {
            date: new Date(TestEnv.now().getTime() - (minutesAgo || 0) * 60000),
            leaderboardArray: entries.map(e => ({ uid: e.uid, username: e.username, country: e.country,
                                                  topNRating: TestEnv.real(e.rating), premium: e.premium }))
        })
    }
    // The best word with its letters' statuses and the most used words ({word, frequency}).
    function setPersonalStats(uid, bestWord, points, letters, frequencies) {
        TestEnv.setDocument("users/" + uid + "/advancedstats/personalstats", {
            allletters: letters, wordfrequencyarray: frequencies, topWord: { word: bestWord, points: points }
        })
    }
    // One rating per rated game, oldest first.
    function setRatingHistory(uid, ratings) {
        TestEnv.setDocument("newleaderboardusers/" + uid + "/leaderboardarray/1", {
            leaderboardarray: ratings.map(r => ({ topNRating: TestEnv.real(r) }))
        })
    }
    function setSummary(uid, rating, rank, gamesPlayed, uniqueWords) {
        TestEnv.setDocument("users/" + uid + "/statssummary/statssummary", {
            rating: TestEnv.real(rating), rank: rank, gamesplayed: gamesPlayed, uniquewords: uniqueWords
        })
    }
    function setUniqueWords(uid, words) {
        TestEnv.setDocument("users/" + uid + "/wordarrayunique/1", { words: words })
    }

    function mark() {
        readMark = TestEnv.readLog().length
        TestEnv.markCalls()
    }
    // The paths read since mark().
    function reads() {
        return TestEnv.readLog().slice(readMark)
    }
    // The callables called since mark(), as "name(userUid)".
    function calls() {
        return TestEnv.calls().map(c => c.name + "(" + (c.hasData && c.data.userUid ? c.data.userUid : "") + ")")
    }
}
