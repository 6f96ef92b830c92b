import QtQuick

// Stands in for LexaroVM where a test needs a game state that the real one reaches only through a
// whole game: `model` is one value replaced whole on each change, and every operation the views
// call is recorded in `calls` as "name(arg,arg)".
QtObject {
    id: vm

    property var calls: []
    property var model: defaults()

    function emptyFeedback() {
        return { word: "", isAWord: false, zeroPointWord: false, points: 0, alertText: "", showAlert: false }
    }
    function defaults() {
        return {
            gameLoading: false, isCalculatingGameStats: false, moveToPostGameStats: false,
            betweenTimeRemaining: 0, gameTimeRemaining: 30, optedIn: "true",
            user: { uid: "u1", autoJoin: true, timeOfAlert: 0.7 },
            wordFeedbackInfo: emptyFeedback()
        }
    }
    // Replaces `model` with a copy that has `fields` changed.
    function set(fields) {
        model = Object.assign({}, model, fields)
    }
    function setUser(fields) {
        set({ user: Object.assign({}, model.user, fields) })
    }
    function record(name, args) {
        calls = calls.concat([name + "(" + args.join(",") + ")"])
    }

    function warmUpFunctions() { record("warmUpFunctions", []) }
    function getUserData() { record("getUserData", []) }
    function listenLatestGame() { record("listenLatestGame", []) }
    function setMoveToPostGameStats(value) {
        record("setMoveToPostGameStats", [value])
        set({ moveToPostGameStats: value })
    }
    function clearWordFeedback() {
        record("clearWordFeedback", [])
        set({ wordFeedbackInfo: emptyFeedback() })
    }
    function setAutoJoin(on) { record("setAutoJoin", [on]) }
    function listenRatingChanges(gameID) { record("listenRatingChanges", [gameID]) }
    function getGameResults(gameID, uid) { record("getGameResults", [gameID, uid]) }
    function getRatingForGame(gameID, uid) { record("getRatingForGame", [gameID, uid]) }
    function getGameAnalysis(gameID, uid) { record("getGameAnalysis", [gameID, uid]) }
}
