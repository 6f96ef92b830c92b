import QtQuick
import QtQuick.Controls
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "SignedInHomeView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    // What the screen's loads leave behind: the functions warmed up, and listeners on the player's
    // record, the newest game, the ad settings and the announcements.
    readonly property var homeListeners: ["users/u1", "games2", "ads/showads", "announcements"]

    Component {
        id: stackComponent
        NavigationStack {
            id: stack
            property alias screen: home
            animated: false
            initialItem: SignedInHomeView {
                id: home
                gameVM: TestEnv.gameVM
                leaderboardVM: TestEnv.leaderboardVM
                gamesVM: TestEnv.gamesVM
                statsVM: TestEnv.statsVM
                ads: TestEnv.ads
            }
        }
    }
    Component { id: pageComponent; Item {} }

    function makeScreen() {
        const stack = createTemporaryObject(stackComponent, test, { width: test.width, height: test.height })
        verify(stack)
        return stack
    }

    // The object names of the cards on show, top to bottom.
    function shownCards(screen) {
        const column = findChild(screen, "homeCards")
        const cards = []
        for (let i = 0; i < column.children.length; ++i) {
            const c = column.children[i]
            if (c.visible && c.objectName !== "")
                cards.push(c.objectName)
        }
        return cards
    }

    // Scrolls the home screen so that `item` is on screen, once the column is laid out.
    function reveal(screen, item) {
        waitForRendering(screen)
        const scroll = screen.scrollView
        const y = item.mapToItem(scroll.contentItem, 0, 0).y
        scroll.contentY = Math.max(0, Math.min(y - 100, scroll.contentHeight - scroll.height))
        waitForRendering(screen)
        return item
    }

    function allChildren(item, name) {
        let found = []
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.objectName === name)
                found.push(c)
            found = found.concat(allChildren(c, name))
        }
        return found
    }

    // How often the screen's loads ran: each warms up the functions once.
    function homeLoadRuns() { return TestEnv.callNames().filter(n => n === "getTime").length }

    // The player's record as the store holds it, with `fields` changed.
    function putUser(fields) {
        TestEnv.setDocument("users/u1", Object.assign({ uid: "u1", username: "ann", country: "de", autoplay: true,
                                                        gamesplayed: 0 }, fields))
    }

    // The statistics summary's game count, loaded.
    function loadGamesPlayed(games) {
        TestEnv.setDocument("users/u1/statssummary/statssummary", { gamesplayed: games })
        TestEnv.statsVM.loadStatsSummary("u1")
        tryVerify(() => TestEnv.statsVM.statsSummary.gamesPlayed === games)
    }

    function setAnnouncements(list) {
        for (let i = 0; i < list.length; ++i)
            TestEnv.setDocument("announcements/a" + i, Object.assign({ active: true }, list[i]))
    }

    function init() {
        wait(0)
        TestEnv.reset()
        TestEnv.setUser("u1", true)
        putUser({})
        setAnnouncements([{ title: "News", content: "Something new", subtitle: "" }])
        TestEnv.setDocument("ads/showads", { showads: true, numgames: 20, seconds: 43200 })
        TestEnv.markAuth()
    }

    function test_reconnectingNotice_data() {
        return [
            { tag: "embedded host", host: "", connected: true, shown: false },
            { tag: "network host reached", host: "game.example.org:7443", connected: true, shown: false },
            { tag: "network host lost", host: "game.example.org:7443", connected: false, shown: true }
        ]
    }
    function test_reconnectingNotice(data) {
        const stack = makeScreen()
        TestEnv.setHostStatus(data.host, data.connected, "")
        const notice = findChild(stack.screen, "reconnectingNotice")
        compare(notice.visible, data.shown)
        TestEnv.setHostStatus(data.host, true, "")
        compare(notice.visible, false)
    }

    function test_wordThatWasNotSent_data() {
        return [
            { tag: "host unavailable", code: 14, typedSince: "", typedDuring: null, timeLeft: 30, alert: "Not sent!",
              typed: "Cat" },
            { tag: "host gave no answer in time", code: 4, typedSince: "", typedDuring: null, timeLeft: 30,
              alert: "Not sent!", typed: "Cat" },
            { tag: "typed since", code: 14, typedSince: "do", typedDuring: null, timeLeft: 30, alert: "Not sent!",
              typed: "do" },
            { tag: "typed during the popup", code: 14, typedSince: "", typedDuring: "d", timeLeft: 30,
              alert: "Not sent!", typed: "d" },
            { tag: "typed and cleared during the popup", code: 14, typedSince: "", typedDuring: "", timeLeft: 30,
              alert: "Not sent!", typed: "" },
            { tag: "game over since", code: 14, typedSince: "", typedDuring: null, timeLeft: 0, alert: "Not sent!",
              typed: "" },
            { tag: "the host's own refusal", code: 3, typedSince: "", typedDuring: null, timeLeft: 30, alert: "",
              typed: "" }
        ]
    }
    // A word that did not reach the host ends with a "Not sent!" popup, readable for its whole time,
    // and then comes back to be typed again, unless the player has typed since or can no longer type.
    function test_wordThatWasNotSent(data) {
        const home = makeScreen().screen
        TestEnv.setModel({ optedIn: "true", gameTimeRemaining: 30 })
        TestEnv.gameVM.setTimeOfAlert(0.7)
        TestEnv.hold("submitWordThree")
        TestEnv.gameVM.submitWord("Cat")
        home.word.text = data.typedSince
        TestEnv.setModel({ gameTimeRemaining: data.timeLeft })
        // The screen's warm-up calls wait too; they fail alike, the word's call last.
        verify(TestEnv.pendingCount("submitWordThree") >= 1)
        while (TestEnv.failPending("submitWordThree", data.code, "The game host cannot be reached."))
            continue
        tryVerify(() => !TestEnv.gameVM.model.submitButtonIsAnimated)
        compare(TestEnv.gameVM.model.wordFeedbackInfo.alertText, data.alert)
        if (data.alert !== "") {
            // Nothing is drawn over the popup's text while it shows.
            const popups = findChild(home, "popUps")
            tryVerify(() => popups.popup !== null)
            const text = findChild(popups.popup, "popupText")
            compare(text.text, data.alert)
            verify(text.visible)
            compare(findChild(home, "typedWord").text, data.typedSince)
            if (data.typedDuring !== null) {
                home.word.text = "d"
                home.word.text = data.typedDuring
            }
            TestEnv.advance(699)
            verify(TestEnv.gameVM.model.wordFeedbackInfo.showAlert)
            TestEnv.advance(1)
            tryCompare(popups, "popup", null)
        }
        compare(home.word.text, data.typed)
    }

    function test_cards_data() {
        return [
            { tag: "19 games", games: 19, ads: false, cards: ["howToPlayCard", "announcementCard", "shareCard"] },
            { tag: "20 games", games: 20, ads: false, cards: ["announcementCard", "howToPlayLaterCard", "shareCard"] },
            { tag: "199 games", games: 199, ads: false, cards: ["announcementCard", "howToPlayLaterCard", "shareCard"] },
            { tag: "200 games", games: 200, ads: false, cards: ["announcementCard", "shareCard"] },
            { tag: "19 games, ads", games: 19, ads: true,
              cards: ["howToPlayCard", "announcementCard", "adOfferCard", "shareCard"] },
            { tag: "20 games, ads", games: 20, ads: true,
              cards: ["announcementCard", "adOfferCard", "howToPlayLaterCard", "shareCard"] }
        ]
    }

    function test_cards(data) {
        putUser({ gamesplayed: data.games })
        loadGamesPlayed(data.ads ? 21 : 0)
        const screen = makeScreen().screen
        tryCompare(screen, "gamesPlayed", data.games)
        tryVerify(() => TestEnv.gamesVM.announcements.length === 1)
        compare(shownCards(screen), data.cards)
    }

    function test_playersCard_data() {
        return [
            { tag: "only the leading empty entry", players: [""], names: null },
            { tag: "one name", players: ["", "ann"], names: ["ann"] },
            { tag: "two names", players: ["", "ann", "bob"], names: ["ann", "bob"] }
        ]
    }

    function test_playersCard(data) {
        const screen = makeScreen().screen
        // The players online in the newest game, as the view model follows them.
        for (let i = 1; i < data.players.length; ++i)
            TestEnv.setDocument("lastonline/p" + i, { gameID: "g1", username: data.players[i] })
        TestEnv.setModel({ gameID: "g1" })
        TestEnv.clearLog()
        TestEnv.gameVM.listenPlayersInGame()
        tryVerify(() => TestEnv.logCount("getting player count!!!") > 0)
        compare(TestEnv.gameVM.playersInGame, data.players)
        const card = findChild(screen, "playersCard")
        compare(card.visible, data.names !== null)
        if (data.names !== null)
            compare(allChildren(card, "playerName").filter(t => t.visible).map(t => t.text), data.names)
    }

    function test_bannerRule_data() {
        // The ad settings' thresholds: 20 games, 43200 seconds.
        return [
            { tag: "games equal numGames", games: 20, showAds: true, elapsed: 50000, shown: false },
            { tag: "one game more", games: 21, showAds: true, elapsed: 50000, shown: true },
            { tag: "ads switched off", games: 21, showAds: false, elapsed: 50000, shown: false },
            { tag: "elapsed equals the threshold", games: 21, showAds: true, elapsed: 43200, shown: false },
            { tag: "one second more", games: 21, showAds: true, elapsed: 43201, shown: true }
        ]
    }

    function test_bannerRule(data) {
        loadGamesPlayed(data.games)
        TestEnv.setDocument("ads/showads", { showads: data.showAds, numgames: 20, seconds: 43200 })
        const skipped = new Date(TestEnv.now().getTime() - data.elapsed * 1000)
        putUser({ timeWatchedAd: skipped })
        TestEnv.gameVM.listenTimeWatchedAd("u1")
        tryVerify(() => TestEnv.gameVM.timeAdsSkipped.getTime() === skipped.getTime())
        const screen = makeScreen().screen
        tryVerify(() => TestEnv.logCount("SHOWIGN ADS!?!??!?!?") > 0)
        compare(TestEnv.gamesVM.showAds, data.showAds)
        compare(screen.adsShown, data.shown)
        compare(findChild(screen, "bannerSlot").active, data.shown)
        compare(findChild(screen, "adOfferCard").visible, data.shown)
    }

    function test_adOfferShowsTheRewardedAd() {
        loadGamesPlayed(50)
        const screen = makeScreen().screen
        tryVerify(() => TestEnv.log().includes("Rewarded ad loaded."))
        mouseClick(reveal(screen, findChild(screen, "watchAdButton")))
        tryVerify(() => TestEnv.log().includes("Ad will present full screen content."))
        // The ad covers the window until closed.
        const items = test.Window.window.contentItem.children
        let overlay = null
        for (let i = 0; i < items.length; ++i)
            if (items[i].ad !== undefined)
                overlay = items[i]
        verify(overlay)
        TestEnv.advance(5000)
        mouseClick(findChild(overlay, "closeButton"))
        tryVerify(() => TestEnv.log().includes("Ad did dismiss full screen content."))
    }

    function test_legend_data() {
        return [
            { tag: "no word", words: 0, explainer: false },
            { tag: "one word", words: 1, explainer: true },
            { tag: "three words", words: 3, explainer: true },
            { tag: "four words", words: 4, explainer: false }
        ]
    }

    function test_legend(data) {
        const words = []
        for (let i = 0; i < data.words; ++i)
            words.push({ word: "w" + i, points: 10 - i, percent: 5, rank: i + 1, id: "p" + i })
        TestEnv.setModel({ playedGamesArray: words })
        const screen = makeScreen().screen
        compare(findChild(screen, "percentExplainer").visible, data.explainer)
        compare(findChild(screen, "onlyTopThree").visible, !data.explainer)
    }

    function test_announcements_data() {
        return [
            { tag: "two blank placeholders", list: [{ title: "", content: "" }, { title: "", content: "" }], cards: 2 },
            { tag: "none", list: [], cards: 0 },
            { tag: "empty content", list: [{ title: "Hi", content: "" }], cards: 1 }
        ]
    }

    function test_announcements(data) {
        TestEnv.removeDocument("announcements/a0")
        setAnnouncements(data.list)
        TestEnv.clearLog()
        const screen = makeScreen().screen
        tryVerify(() => TestEnv.logCount("announcements snapshot going!") > 0)
        const cards = allChildren(screen, "announcementCard")
        compare(cards.length, data.cards)
        // An empty content still takes its line.
        for (const card of cards)
            verify(findChild(card, "announcementContent").height > 0)
    }

    function test_loadsOnEveryAppearance() {
        const stack = makeScreen()
        compare(homeLoadRuns(), 1)
        for (const target of homeListeners)
            verify(TestEnv.listenerCount(target) >= 1, target)
        tryVerify(() => TestEnv.log().includes("Rewarded ad loaded."))
        compare(TestEnv.authOperations(), ["reload"])

        stack.push(pageComponent)
        compare(homeLoadRuns(), 1)
        stack.pop()
        compare(homeLoadRuns(), 2)
        compare(TestEnv.listenerCount("games2"), 1, "a load again replaces its listeners")
        compare(TestEnv.listenerCount("announcements"), 1)
        compare(TestEnv.authOperations(), ["reload", "reload"])
    }

    function test_noReloadWithoutCurrentUser() {
        TestEnv.setNoUser()
        makeScreen()
        compare(homeLoadRuns(), 1)
        compare(TestEnv.authOperations(), [])
    }

    function test_pullToRefresh() {
        const screen = makeScreen().screen
        const scroll = screen.scrollView
        waitForRendering(screen)
        tryVerify(() => TestEnv.logCount("SHOWIGN ADS!?!??!?!?") > 0)
        TestEnv.markCalls()
        TestEnv.clearLog()
        const latestGameListens = () => TestEnv.logCount("listening to the latest game")

        // A short pull does nothing.
        mouseDrag(scroll, scroll.width / 2, 200, 0, 30)
        tryCompare(scroll, "contentY", 0)
        compare(homeLoadRuns(), 0)
        compare(latestGameListens(), 0)

        // A full pull warms up, listens to the player's record, the newest game and the
        // announcements again, but leaves the ad settings alone.
        for (let round = 1; round <= 2; ++round) {
            mouseDrag(scroll, scroll.width / 2, 200, 0, 250)
            compare(homeLoadRuns(), round)
            compare(latestGameListens(), round)
            tryCompare(scroll, "contentY", 0)
        }
        tryVerify(() => TestEnv.logCount("announcements snapshot going!") >= 2)
        compare(TestEnv.logCount("SHOWIGN ADS!?!??!?!?"), 0)
    }

    function test_howToPlayOpensTheRules() {
        const screen = makeScreen().screen
        mouseClick(reveal(screen, allChildren(screen, "howToPlayButton").filter(b => b.visible)[0]))
        verify(screen.isShowingHelp)
        const popup = findChild(Overlay.overlay, "doneButton")
        verify(popup)
        mouseClick(popup)
        tryVerify(() => !screen.isShowingHelp)
    }

    function test_shareCardSharesTheStoreLink() {
        const screen = makeScreen().screen
        const card = findChild(screen, "shareCard")
        mouseClick(reveal(screen, findChild(card, "cardButton")))
        compare(TestEnv.shareMessage(), "Link copied to the clipboard")
    }
}
