import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: testCase
    name: "HeaderViews"
    when: windowShown
    visible: true
    width: 390
    height: 200

    Component { id: wordComponent; TypedWord {} }
    Component { id: topBarComponent; TopBar { width: 390 } }
    Component { id: usernameComponent; UsernameBar {} }
    Component { id: scoreComponent; ScoreView {} }
    Component { id: betweenComponent; BetweenGameView {} }

    function init() { TestEnv.reset() }

    function makeGame(fields) {
        TestEnv.setModel(fields)
        return TestEnv.gameVM
    }

    function test_header_data() {
        return [
            { tag: "between games, 5 players", time: 0, optedIn: "true", players: 5,
              timer: false, live: false, symbol: "" },
            { tag: "last second, joining", time: 1, optedIn: "loading", players: 0,
              timer: true, live: false, symbol: "" },
            { tag: "1 player", time: 30, optedIn: "true", players: 1, timer: true, live: true, symbol: "person.fill" },
            { tag: "2 players", time: 30, optedIn: "true", players: 2, timer: true, live: true, symbol: "person.2.fill" },
            { tag: "3 players", time: 30, optedIn: "true", players: 3, timer: true, live: true, symbol: "person.3.fill" },
            { tag: "40 players", time: 30, optedIn: "true", players: 40, timer: true, live: true, symbol: "person.3.fill" },
            { tag: "negative count", time: 30, optedIn: "true", players: -1, timer: true, live: true, symbol: "" }
        ]
    }

    function test_header(data) {
        const game = makeGame({ gameTimeRemaining: data.time, optedIn: data.optedIn, numberPlayers: data.players })
        const bar = createTemporaryObject(topBarComponent, testCase,
                                          { gameVM: game, word: createTemporaryObject(wordComponent, testCase) })
        compare(findChild(bar, "timerLayer").visible, data.timer)
        compare(findChild(bar, "liveBadge").visible, data.live)
        compare(findChild(bar, "playersLayer").visible, data.symbol !== "")
        if (data.timer)
            compare(findChild(bar, "gameTimer").text, String(data.time))
        if (data.symbol !== "") {
            const symbol = findChild(bar, "playersSymbol")
            compare(symbol.name, data.symbol)
            verify(symbol.valid)
            compare(findChild(bar, "playersCount").text, String(data.players))
        }
    }

    function test_timerColour_data() {
        return [
            { tag: "11 s", time: 11, red: false },
            { tag: "10 s", time: 10, red: true },
            { tag: "1 s", time: 1, red: true }
        ]
    }

    function test_timerColour(data) {
        const bar = createTemporaryObject(topBarComponent, testCase,
                                          { gameVM: makeGame({ gameTimeRemaining: data.time }),
                                            word: createTemporaryObject(wordComponent, testCase) })
        compare(findChild(bar, "gameTimer").color, data.red ? Theme.systemRed : Theme.primaryLabel)
    }

    function test_timerLeavesTheTypedWordAlone() {
        const game = makeGame({ gameTimeRemaining: 2 })
        const word = createTemporaryObject(wordComponent, testCase, { text: "CAT" })
        const bar = createTemporaryObject(topBarComponent, testCase, { gameVM: game, word: word })
        TestEnv.setModel({ gameTimeRemaining: 1 })
        TestEnv.setModel({ gameTimeRemaining: 0 })
        compare(word.text, "CAT")
        verify(!findChild(bar, "timerLayer").visible)
    }

    function test_username_data() {
        return [
            { tag: "loading", username: "loading...", spinner: true },
            { tag: "a name", username: "ann", spinner: false },
            { tag: "empty", username: "", spinner: false },
            { tag: "markup shown as typed", username: "<b>bo</b>", spinner: false }
        ]
    }

    function test_username(data) {
        const bar = createTemporaryObject(usernameComponent, testCase,
                                          { gameVM: makeGame({ user: { username: data.username } }) })
        const name = findChild(bar, "username")
        compare(name.visible, !data.spinner)
        compare(bar.children[0].visible, data.spinner)
        if (!data.spinner) {
            compare(name.text, data.username)
            compare(name.textFormat, Text.PlainText)
        }
    }

    function test_scoreAndCountdown() {
        const game = makeGame({ score: 0, betweenTimeRemaining: 37 })
        compare(createTemporaryObject(scoreComponent, testCase, { gameVM: game }).text, "Score: 0")
        const between = createTemporaryObject(betweenComponent, testCase, { gameVM: game })
        compare(between.children[0].text, "Next game in: 37")
        TestEnv.setModel({ betweenTimeRemaining: -3 })
        compare(between.children[0].text, "Next game in: -3")
    }
}
