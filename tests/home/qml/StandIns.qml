import QtQuick

// Stand-ins for the five objects the root view is given. Each records the operations the screens
// call in one shared list, as "object.operation(arguments)", so a test sees their order across
// objects; each publishes only what the screens read, set by the test.
QtObject {
    id: standIns

    property var calls: []

    function record(name, args) {
        calls = calls.concat([name + "(" + (args || []).join(",") + ")"])
    }
    // The recorded calls of these operations only, in order.
    function callsTo(names) {
        return calls.filter(c => names.indexOf(c.substring(0, c.indexOf("("))) >= 0)
    }

    property QtObject gameVM: QtObject {
        property var model: ({
            row1: [], row2: [], row3: [],
            moveToPostGameStats: false, gameTimeRemaining: 0, betweenTimeRemaining: 0,
            playedGamesArray: [], score: 0, gameLoading: false, isCalculatingGameStats: false,
            submitButtonIsAnimated: false, numberPlayers: 2, optedIn: "true",
            user: { username: "ann", uid: "u1", country: "de", countryCode: "de", type: "Anonymous",
                    gamesPlayed: 0, autoJoin: true, timeOfAlert: 0.7 },
            wordFeedbackInfo: { word: "", isAWord: false, zeroPointWord: false, points: 0, alertText: "",
                                showAlert: false }
        })
        property var playersInGame: [""]
        property date timeAdsSkipped: new Date(0)

        function setModel(fields) { model = Object.assign({}, model, fields) }
        function setUser(fields) { setModel({ user: Object.assign({}, model.user, fields) }) }

        function warmUpFunctions() { standIns.record("gameVM.warmUpFunctions") }
        function getUserData() { standIns.record("gameVM.getUserData") }
        function listenLatestGame() { standIns.record("gameVM.listenLatestGame") }
        function initAutoplay() { standIns.record("gameVM.initAutoplay") }
        function listenTimeWatchedAd(uid) { standIns.record("gameVM.listenTimeWatchedAd", [uid]) }
        function setMoveToPostGameStats(value) { standIns.record("gameVM.setMoveToPostGameStats", [value]) }
        function submitWord(word) { standIns.record("gameVM.submitWord", [word]) }
        function setOptedIn(value) { standIns.record("gameVM.setOptedIn", [value]) }
        function optInToPlay() { standIns.record("gameVM.optInToPlay") }
    }

    property QtObject leaderboardVM: QtObject {
        property string monthName: "March"
        function listenLeaderboard(uid) { standIns.record("leaderboardVM.listenLeaderboard", [uid]) }
    }

    property QtObject gamesVM: QtObject {
        property bool showAds: true
        property int numGames: 20
        property int secondsThreshhold: 43200
        property var announcements: [
            { title: "", content: "", subtitle: "", id: "a1" },
            { title: "", content: "", subtitle: "", id: "a2" }
        ]
        function getGames() { standIns.record("gamesVM.getGames") }
        function listenShowAds() { standIns.record("gamesVM.listenShowAds") }
        function listenAnnouncements() { standIns.record("gamesVM.listenAnnouncements") }
    }

    property QtObject statsVM: QtObject {
        property var statsSummary: ({ uid: "", rating: 0, rank: 0, gamesPlayed: 0, uniqueWords: 0 })
        function loadRatingHistory(uid) { standIns.record("statsVM.loadRatingHistory", [uid]) }
        function loadPersonalStats(uid) { standIns.record("statsVM.loadPersonalStats", [uid]) }
        function loadUniqueWords(uid) { standIns.record("statsVM.loadUniqueWords", [uid]) }
        function refreshPersonalStats(uid) { standIns.record("statsVM.refreshPersonalStats", [uid]) }
        function loadStatsSummary(uid) { standIns.record("statsVM.loadStatsSummary", [uid]) }
    }

    property QtObject ads: QtObject {
        function loadRewardedAd() { standIns.record("ads.loadRewardedAd") }
        function showRewardedAd(vm) { standIns.record("ads.showRewardedAd") }
    }
}
