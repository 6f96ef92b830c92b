import QtQuick
import QtQuick.Layouts
import QtTest
import Lexaro
import LexaroTest

ProfileFixture {
    id: test
    name: "Profile"

    function init() {
        resetWorld()
    }

    function lastOnlineShown(profile) {
        const line = findChild(profile, "lastOnlineText")
        if (line.visible)
            return line.text
        return findChild(profile, "lastOnlineSpinner").visible ? "spinner" : "nothing"
    }

    function test_lastOnline_data() {
        const rows = []
        const table = [[0, "Last online: now"], [1, "Last online: now"], [219, "Last online: now"],
                       [220, "Last online: 3 mins ago"], [3599, "Last online: 59 mins ago"],
                       [3600, "Last online: 1 hours ago"], [86399, "Last online: 23 hours ago"],
                       [86400, "Last online: 1 days ago"]]
        for (const [s, line] of table) {
            rows.push({ tag: "own " + s, own: true, seconds: s, shown: s === 0 ? "nothing" : line })
            rows.push({ tag: "other " + s, own: false, seconds: s, shown: s === 0 ? "spinner" : line })
        }
        return rows
    }

    function test_lastOnline(data) {
        if (data.own) {
            const profile = showProfile("u1", "ann", "fr", true).currentItem
            // The own header clears the value when it is shown, and shows whatever it later holds.
            compare(TestEnv.gamesVM.lastOnlineSeconds, 0)
            TestEnv.gamesVM.lastOnlineSeconds = data.seconds
            compare(lastOnlineShown(profile), data.shown)
            compare(count(reads(), "lastonline/u1"), 0)
        } else {
            setLastOnline("u2", data.seconds)
            const stamp = ago(data.seconds).toISOString().slice(0, -1) // without the zone's "Z"
            const profile = showProfile("u2", "bob", "de", true).currentItem
            // The answer logs its date once it is shown: whatever it was going to start has started.
            tryVerify(() => TestEnv.log().some(line => line.startsWith(stamp)), 5000, "the last-online read is answered")
            compare(lastOnlineShown(profile), data.shown)
            compare(count(reads(), "lastonline/u2"), 1)
        }
    }

    function test_header_data() {
        return [
            { tag: "code", country: "fr", flag: "fr", line: "France" },
            { tag: "upper-case code", country: "FR", flag: "fr", line: "USA" },
            { tag: "display name", country: "Germany", flag: "de", line: "Germany" },
            { tag: "unknown name", country: "Atlantis", flag: "us", line: "Atlantis" },
            { tag: "unknown code", country: "qq", flag: "qq", line: "USA" },
        ]
    }

    function test_header(data) {
        const profile = showProfile("u2", "bob", data.country, true).currentItem
        compare(findChild(profile, "usernameText").text, "bob")
        compare(findChild(profile, "flagImage").code, data.flag)
        compare(findChild(profile, "countryText").text, data.line)
    }

    function test_longName_data() {
        return [
            { tag: "short name", name: "bob", elided: false },
            { tag: "20 wide letters", name: "WWWWWWWWWWWWWWWWWWWW", elided: true },
            { tag: "20 letters without spaces", name: "Maximilianwordsmith7", elided: true }
        ]
    }

    // The leaderboard's longest names fit the card: elided, with the flag whole inside the card.
    function test_longName(data) {
        const profile = showProfile("u2", data.name, "fr", true).currentItem
        waitForRendering(profile)
        const card = findChild(profile, "headerBox")
        const name = findChild(profile, "usernameText")
        const flag = findChild(profile, "flagImage")
        compare(name.truncated, data.elided)
        const box = flag.mapToItem(card, 0, 0, flag.width, flag.height)
        verify(box.x >= 0 && box.x + box.width <= card.width, JSON.stringify(box) + " in " + card.width)
        verify(name.mapToItem(card, name.width, 0).x <= box.x, "the name ends before the flag")
    }

    function tileValues(profile) {
        return ["UniqueWords", "TotalGames", "Rating", "Rank"].map(
            t => findChild(findChild(profile, "tile" + t), "statValue").text)
    }

    function test_tiles_data() {
        return [
            { tag: "own from the player's record", uid: "u1", shown: ["17", "42", "123.5", "2nd"] },
            { tag: "other from the summary", uid: "u2", shown: ["999", "99", "500.0", "11th"] },
        ]
    }

    function test_tiles(data) {
        seedPlayer("u1", "ann", "fr", 0.12345, 2, 42, 17)
        // The own tiles read the record even while the summary holds other numbers.
        seedSummary(data.uid, 0.5, 11, 99, 999)
        const profile = showProfile(data.uid, "someone", "fr", true).currentItem
        tryVerify(() => JSON.stringify(tileValues(profile)) === JSON.stringify(data.shown), 5000,
                  JSON.stringify(tileValues(profile)))
        // Each tile asks for the shown player's summary.
        compare(count(reads(), "users/" + data.uid + "/statssummary/statssummary"), 4)
    }

    function test_otherTilesZeroUntilLoaded() {
        seedPlayer("u1", "ann", "fr", 0.7, 3, 42, 17)
        const profile = showProfile("u2", "bob", "de", true).currentItem
        compare(JSON.stringify(tileValues(profile)), JSON.stringify(["0", "0", "0.0", "0th"]))
    }

    // The tiles do not fit a phone's width: the wheel moves the row, and a fading edge marks the
    // side where more tiles lie; at the end the wheel is the page's again.
    function test_tileRowScrollsWithTheWheel() {
        const profile = showProfile("u1", "ann", "fr", true).currentItem
        const strip = findChild(profile, "tileStrip")
        const page = findChild(profile, "profileScroll")
        verify(strip.contentWidth > strip.width)
        waitForRendering(strip)
        compare(strip.contentX, 0)
        verify(findChild(profile, "tileStripMoreAfter").visible)
        verify(!findChild(profile, "tileStripMoreBefore").visible)

        for (let i = 0; i < 20 && strip.contentX < strip.contentWidth - strip.width; ++i)
            mouseWheel(strip, strip.width / 2, strip.height / 2, 0, -120)
        compare(strip.contentX, strip.contentWidth - strip.width)
        verify(!findChild(profile, "tileStripMoreAfter").visible)
        verify(findChild(profile, "tileStripMoreBefore").visible)
        compare(page.contentY, 0)

        mouseWheel(strip, strip.width / 2, strip.height / 2, 0, -120)
        tryVerify(() => page.contentY > 0)
        compare(strip.contentX, strip.contentWidth - strip.width)
    }

    function test_recentGames_data() {
        return [
            { tag: "own, loading", uid: "u1", games: -1, rows: 0, state: "loading", link: false },
            { tag: "own, none", uid: "u1", games: 0, rows: 0, state: "none", link: false },
            { tag: "own, one", uid: "u1", games: 1, rows: 1, state: "games", link: true },
            { tag: "own, five", uid: "u1", games: 5, rows: 3, state: "games", link: true },
            { tag: "other, none", uid: "u2", games: 0, rows: 0, state: "none", link: false },
            { tag: "other, five", uid: "u2", games: 5, rows: 3, state: "games", link: true },
        ]
    }

    function test_recentGames(data) {
        if (data.games > 0)
            seedGames(data.uid, data.games, 219, 86400 - 219)
        if (data.uid === "u1" && data.games >= 0)
            TestEnv.gamesVM.getGames()
        const profile = showProfile(data.uid, "someone", "fr", true).currentItem
        const box = findChild(profile, "recentGames")
        tryCompare(box, "boxState", data.state)
        compare(findChild(box, "noGamesText").visible, data.state === "none")
        compare(findChild(box, "loadingIndicator").visible, data.state === "loading")
        compare(findChild(box, "recentRows").count, data.rows)
        compare(findChild(box, "seeAllGamesLink").visible, data.link)
        if (data.rows > 0) {
            const rows = findChild(box, "recentRows")
            compare(findChild(rows.itemAt(0), "ageText").text, "Just now")
            compare(findChild(rows.itemAt(0), "bestWordText").text, "Best word: word0 for 10 points")
            if (data.rows > 1)
                compare(findChild(rows.itemAt(1), "ageText").text, "1 days ago")
        }
    }

    function test_seeAllGamesOpensHistory_data() {
        return [ { tag: "own", uid: "u1" }, { tag: "other", uid: "u2" } ]
    }

    function test_seeAllGamesOpensHistory(data) {
        seedGames(data.uid, 4, 30, 60)
        TestEnv.gamesVM.getGames()
        const stack = showProfile(data.uid, "someone", "fr", true)
        const box = findChild(stack.currentItem, "recentGames")
        tryCompare(box, "boxState", "games")
        tap(findChild(box, "seeAllGamesLink"))
        tryCompare(stack, "depth", 2)
        compare(stack.currentItem.navigationTitle, "Game History")
        compare(stack.currentItem.gamesShown, 100)
        compare(stack.currentItem.userUid, data.uid)
    }

    function test_tilesOpen_data() {
        return [
            { tag: "total games", tile: "tileTotalGames", title: "Game History" },
            { tag: "rating", tile: "tileRating", title: " Leaderboard" },
            { tag: "rank", tile: "tileRank", title: " Leaderboard" },
        ]
    }

    function test_tilesOpen(data) {
        const stack = showProfile("u2", "bob", "de", true)
        tap(findChild(stack.currentItem, data.tile))
        tryCompare(stack, "depth", 2)
        verify(stack.currentItem.navigationTitle.endsWith(data.title), stack.currentItem.navigationTitle)
        stack.pop()
        tryCompare(stack, "depth", 1)
    }

    function test_recentRowOpensPostGame() {
        seedGames("u2", 2, 30, 60)
        const stack = showProfile("u2", "bob", "de", true)
        const box = findChild(stack.currentItem, "recentGames")
        tryCompare(findChild(box, "recentRows"), "count", 2)
        tap(findChild(box, "recentRows").itemAt(0))
        tryCompare(stack, "depth", 2)
        compare(stack.currentItem.gameID, "g0")
        compare(stack.currentItem.userUid, "u2")
        compare(stack.currentItem.isPostGameStatsOnly, false)
    }

    function test_ownAndOther_data() {
        return [
            { tag: "own", uid: "u1", title: "Profile", own: true },
            { tag: "other", uid: "u2", title: "bob", own: false },
        ]
    }

    function test_ownAndOther(data) {
        const profile = showProfile(data.uid, "bob", "de", false).currentItem
        compare(profile.navigationTitle, data.title)
        compare(profile.leadingToolbar !== null, data.own)
        compare(findChild(profile, "editProfileButton").visible, data.own)
        compare(findChild(profile, "howToPlayButton").visible, data.own)
        compare(findChild(profile, "shareButton").visible, AppShell.isPhone)
    }

    function test_howToPlaySheet() {
        const profile = showProfile("u1", "ann", "fr", false).currentItem
        tap(findChild(profile, "howToPlayButton"))
        compare(profile.isShowingHelp, true)
        const sheet = findChild(profile, "howToPlaySheet")
        tryCompare(sheet, "opened", true)
        sheet.dismiss()
        tryCompare(profile, "isShowingHelp", false)
    }

    function test_gearOpensSettingsState() {
        const profile = showProfile("u1", "ann", "fr", false).currentItem
        const gear = createTemporaryObject(profile.leadingToolbar, test)
        tap(gear)
        compare(profile.goToSettings, true)
    }

    function test_signUpBoxOnlyWhileAnonymous() {
        const stack = showProfile("u1", "ann", "fr", true)
        const profile = stack.currentItem
        const box = findChild(profile, "signUpBox")
        tap(box)
        tryCompare(box, "ellpsisPresented", true)
        const sheet = box.sheet
        tryCompare(sheet, "opened", true)
        // Signed up: the box goes, and its sheet with it.
        profile.isAnon = false
        tryVerify(() => findChild(profile, "signUpBox") === null)
        tryVerify(() => sheet === null || !sheet.visible)
    }

    function test_appearanceLoads_data() {
        return [
            { tag: "own", uid: "u1", lastOnlineReads: 0, gamesReads: 0 },
            { tag: "other", uid: "u2", lastOnlineReads: 1, gamesReads: 1 },
        ]
    }

    function test_appearanceLoads(data) {
        seedGames(data.uid, 2, 30, 60)
        const stack = showProfile(data.uid, "bob", "de", false)
        const summary = "users/" + data.uid + "/statssummary/statssummary"
        tryVerify(() => count(reads(), summary) >= 4)
        compare(count(reads(), "lastonline/" + data.uid), data.lastOnlineReads)
        compare(count(reads(), "users/" + data.uid + "/games"), data.gamesReads)
        compare(TestEnv.listenerCount("users/u1"), 1)
        tryVerify(() => count(TestEnv.callNames(), "updateAutoplay") === 2)
        verify(TestEnv.authOperations().indexOf("reload") >= 0)

        // Back from a pushed screen, everything loads again.
        mark()
        tap(findChild(stack.currentItem, "tileTotalGames"))
        tryCompare(stack, "depth", 2)
        mark()
        stack.pop()
        tryCompare(stack, "depth", 1)
        tryVerify(() => count(reads(), summary) >= 4)
        compare(count(reads(), "lastonline/" + data.uid), data.lastOnlineReads)
        compare(count(reads(), "users/" + data.uid + "/games"), data.gamesReads)
    }

    function test_pullToRefresh() {
        const profile = showProfile("u2", "bob", "de", false).currentItem
        mark()
        profile.refreshProfile()
        compare(JSON.stringify(TestEnv.callNames()), JSON.stringify(["statsSummaryManual"]))
        compare(TestEnv.listenerCount("users/u1"), 1)
    }

    // The own profile in a tab, as the app holds it: hidden behind the Play tab until opened.
    Component {
        id: tabsComponent
        StackLayout {
            property alias profile: ownProfile
            anchors.fill: parent
            Item {}
            NavigationStack {
                animated: false
                initialItem: Profile {
                    id: ownProfile
                    gamesVM: TestEnv.gamesVM; isAnon: true; gameVM: TestEnv.gameVM
                    leaderboardVM: TestEnv.leaderboardVM; goToSettings: false; userUid: "u1"; username: "ann"
                    countryCode: "fr"; type: "Anonymous"; statsVM: TestEnv.statsVM; country: "fr"; ads: TestEnv.ads
                    profileTitle: "Profile"; isShowingHelp: false
                }
            }
        }
    }

    // What the host writes for "u1" after its first game, one document per part.
    function writeFirstGame(part) {
        if (part === "summary")
            seedSummary("u1", 0.61, 0, 1, 2)
        else if (part === "games")
            seedGames("u1", 1, 30, 60)
        else if (part === "personal")
            TestEnv.setDocument("users/u1/advancedstats/personalstats", {
                allletters: { J: "3", U: "0", K: "doubled", E: "1", B: "trippled", O: "0", X: "2" },
                wordfrequencyarray: [{ word: "jukebox", frequency: 1 }, { word: "tea", frequency: 1 }],
                topWord: { word: "jukebox", points: 21 }
            })
        else if (part === "rating")
            TestEnv.setDocument("newleaderboardusers/u1/leaderboardarray/1", { leaderboardarray: [{ topNRating: TestEnv.real(0.61) }] })
    }

    // The statistics block's boxes each as high as their content, one under the other, and "How to
    // play" below the block.
    function checkStatsBlock(profile, step) {
        const block = findChild(profile, "statsBlock")
        const boxes = ["bestWordBox", "rankBox", "frequencyBox", "ratingChartBox"].map(n => findChild(block, n))
        let bottom = 0
        for (const wrapper of boxes) {
            const box = wrapper.item !== undefined ? wrapper.item : wrapper
            compare(box.height, box.implicitHeight, wrapper.objectName + " " + step)
            compare(wrapper.height, box.height, wrapper.objectName + " " + step)
            verify(wrapper.y >= bottom, wrapper.objectName + " at " + wrapper.y + " over the box above it " + step)
            bottom = wrapper.y + wrapper.height
        }
        verify(block.height >= bottom, "block " + block.height + " high, its boxes " + bottom + " " + step)
        const help = findChild(profile, "howToPlayButton")
        verify(help.mapToItem(block, 0, 0).y >= block.height, "How to play over the block " + step)
    }

    // A new player's profile tab, its first game's documents written before it opens, as it opens,
    // or after (then Refresh), each in its own turn with frames between or all at once, with or
    // without a look at the tab before the game.
    function test_statsBlockAfterFirstGame_data() {
        const rows = []
        const orders = [["personal", "rating", "summary", "games"], ["games", "summary", "rating", "personal"],
                        ["rating", "games", "personal", "summary"]]
        for (const when of ["before opening", "as it opens", "after opening"])
            for (const order of orders)
                for (const frames of [false, true])
                    rows.push({ tag: when + ": " + order.join(", ") + (frames ? ", frames between" : ""),
                                when: when, order: order, frames: frames, visited: when === "before opening" && frames })
        return rows
    }

    function test_statsBlockAfterFirstGame(data) {
        failOnWarning(/polish loop/)
        failOnWarning(/[Bb]inding loop/)
        TestEnv.answer("personalStats", {})
        seedPlayer("u1", "ann", "fr", 0, 0, 0, 0)
        // The loads the tabs start at sign-in.
        const vm = TestEnv.statsVM
        TestEnv.leaderboardVM.listenLeaderboard("u1")
        TestEnv.gamesVM.getGames()
        vm.loadRatingHistory("u1")
        vm.loadPersonalStats("u1")
        vm.refreshPersonalStats("u1")
        vm.loadStatsSummary("u1")
        const tabs = createTemporaryObject(tabsComponent, test)
        const profile = tabs.profile
        const settled = () => !vm.frequencyDataAnyLoading && !vm.ratingsToGraphLoading && !vm.statsSummaryLoading
        tryVerify(settled)
        if (data.visited) {
            tabs.currentIndex = 1
            tryVerify(settled)
            waitForRendering(profile)
            checkStatsBlock(profile, "before the game")
            tabs.currentIndex = 0
        }
        const write = part => {
            writeFirstGame(part)
            if (data.frames)
                waitForRendering(tabs)
        }
        if (data.when === "before opening")
            data.order.forEach(write)
        else if (data.when === "as it opens")
            data.order.slice(0, 2).forEach(write)
        tabs.currentIndex = 1
        if (data.when === "as it opens") {
            data.order.slice(2).forEach(write)
            tryVerify(settled)
            // What arrived after the tab's loads shows after a Refresh.
            findChild(profile, "statsBlock").refresh()
        } else if (data.when === "after opening") {
            tryVerify(settled)
            data.order.forEach(write)
            findChild(profile, "statsBlock").refresh()
        }
        tryVerify(settled)
        tryVerify(() => vm.frequencyData[0].word === "jukebox" && vm.ratingsToGraph.length === 1)
        waitForRendering(profile)
        checkStatsBlock(profile, "after the first game")
    }
}
