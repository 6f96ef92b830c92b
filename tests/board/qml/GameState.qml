import QtQml

// A stand-in for the live-game view model: the fields of `model` the board reads, set directly,
// and its actions recorded.
QtObject {
    property var model: fresh()
    property var submitted: []
    property int optInCalls: 0

    function fresh() {
        return {
            optedIn: "true",
            gameTimeRemaining: 30,
            betweenTimeRemaining: 0,
            numberPlayers: 2,
            score: 0,
            submitButtonIsAnimated: false,
            user: { username: "ann" },
            playedGamesArray: [],
            row1: [], row2: [], row3: []
        }
    }

    // Back to a new game state with these fields set.
    function reset(fields) {
        const next = fresh()
        for (const field in fields)
            next[field] = fields[field]
        model = next
        submitted = []
        optInCalls = 0
    }

    // Publishes a new model with one field changed, as the view model does.
    function set(field, value) {
        const next = Object.assign({}, model)
        next[field] = value
        model = next
    }

    function submitWord(word) { submitted = submitted.concat([word]) }
    function setOptedIn(value) { set("optedIn", value) }
    function optInToPlay() { optInCalls += 1 }
}
