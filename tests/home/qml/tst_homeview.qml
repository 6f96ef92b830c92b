import QtQuick
import QtQuick.Controls
import QtTest
import Lexaro
import HomeTest

TestCase {
    id: test
    name: "SignedInHomeView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    readonly property var homeLoads: ["gameVM.warmUpFunctions", "gameVM.getUserData", "gameVM.listenLatestGame",
        "gamesVM.listenShowAds", "ads.loadRewardedAd", "gamesVM.listenAnnouncements"]
    readonly property var refreshLoads: ["gameVM.warmUpFunctions()", "gameVM.getUserData()",
        "gameVM.listenLatestGame()", "gamesVM.listenAnnouncements()"]

    property var fakes: null

    Component { id: standInsComponent; StandIns {} }
    Component {
        id: stackComponent
        NavigationStack {
            id: stack
            property alias screen: home
            animated: false
            initialItem: SignedInHomeView {
                id: home
                gameVM: test.fakes.gameVM
                leaderboardVM: test.fakes.leaderboardVM
                gamesVM: test.fakes.gamesVM
                statsVM: test.fakes.statsVM
                ads: test.fakes.ads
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

    function init() {
        wait(0)
        HomeTest.setUser("u1", true)
        HomeTest.markAuth()
        // Kept until the test case ends, so that no screen outlives the objects it reads.
        fakes = standInsComponent.createObject(test)
        fakes.gamesVM.announcements = [{ title: "News", content: "Something new", subtitle: "", id: "n1" }]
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
        fakes.gameVM.setUser({ gamesPlayed: data.games })
        fakes.statsVM.statsSummary = { gamesPlayed: data.ads ? 21 : 0 }
        const screen = makeScreen().screen
        compare(shownCards(screen), data.cards)
    }

    function test_playersCard_data() {
        return [
            { tag: "only the leading empty entry", players: [""], names: null },
            { tag: "one name", players: ["", "ann"], names: ["ann"] },
            { tag: "two names", players: ["", "ann", "bob"], names: ["ann", "bob"] },
            { tag: "a single entry", players: ["ann"], names: null }
        ]
    }

    function test_playersCard(data) {
        fakes.gameVM.playersInGame = data.players
        const screen = makeScreen().screen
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
        fakes.statsVM.statsSummary = { gamesPlayed: data.games }
        fakes.gamesVM.showAds = data.showAds
        fakes.gameVM.timeAdsSkipped = new Date(HomeTest.now().getTime() - data.elapsed * 1000)
        const screen = makeScreen().screen
        compare(screen.adsShown, data.shown)
        compare(findChild(screen, "bannerSlot").active, data.shown)
        compare(findChild(screen, "adOfferCard").visible, data.shown)
    }

    function test_adOfferShowsTheRewardedAd() {
        fakes.statsVM.statsSummary = { gamesPlayed: 50 }
        const screen = makeScreen().screen
        fakes.calls = []
        mouseClick(reveal(screen, findChild(screen, "watchAdButton")))
        compare(fakes.calls, ["ads.showRewardedAd()"])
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
        fakes.gameVM.setModel({ playedGamesArray: words })
        const screen = makeScreen().screen
        compare(findChild(screen, "percentExplainer").visible, data.explainer)
        compare(findChild(screen, "onlyTopThree").visible, !data.explainer)
    }

    function test_announcements_data() {
        return [
            { tag: "two blank placeholders", list: [{ title: "", content: "", id: "a" }, { title: "", content: "", id: "b" }],
              cards: 2 },
            { tag: "none", list: [], cards: 0 },
            { tag: "empty content", list: [{ title: "Hi", content: "", id: "c" }], cards: 1 }
        ]
    }

    function test_announcements(data) {
        fakes.gamesVM.announcements = data.list
        const screen = makeScreen().screen
        const cards = allChildren(screen, "announcementCard")
        compare(cards.length, data.cards)
        // An empty content still takes its line.
        for (const card of cards)
            verify(findChild(card, "announcementContent").height > 0)
    }

    function test_loadsOnEveryAppearance() {
        const stack = makeScreen()
        compare(fakes.callsTo(homeLoads), homeLoads.map(n => n + "()"))
        compare(HomeTest.authOperations(), ["reload"])

        stack.push(pageComponent)
        compare(fakes.callsTo(homeLoads).length, 6)
        stack.pop()
        compare(fakes.callsTo(homeLoads).slice(6), homeLoads.map(n => n + "()"))
        compare(HomeTest.authOperations(), ["reload", "reload"])
    }

    function test_noReloadWithoutCurrentUser() {
        HomeTest.setNoUser()
        makeScreen()
        compare(fakes.callsTo(homeLoads).length, 6)
        compare(HomeTest.authOperations(), [])
    }

    function test_pullToRefresh() {
        const screen = makeScreen().screen
        const scroll = screen.scrollView
        waitForRendering(screen)
        fakes.calls = []

        // A short pull does nothing.
        mouseDrag(scroll, scroll.width / 2, 200, 0, 30)
        tryCompare(scroll, "contentY", 0)
        compare(fakes.calls, [])

        for (let round = 1; round <= 2; ++round) {
            mouseDrag(scroll, scroll.width / 2, 200, 0, 250)
            compare(fakes.calls.length, 4 * round)
            tryCompare(scroll, "contentY", 0)
        }
        compare(fakes.calls, refreshLoads.concat(refreshLoads))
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
        compare(HomeTest.shareMessage(), "Link copied to the clipboard")
    }
}
