import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "Stats"
    when: windowShown
    visible: true
    width: 390
    height: 1400

    StatsStore { id: docs }

    Component {
        id: statsComponent
        Stats {
            isGlobalStats: false
            dividerLine: false
            leaderboardVM: TestEnv.leaderboardVM
            statsVM: TestEnv.statsVM
            rank: 0
            totalPlayers: 0
            gameVM: TestEnv.gameVM
            gamesVM: TestEnv.gamesVM
            ads: TestEnv.ads
        }
    }

    function players(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ uid: "p" + i, username: "player" + i, country: "Germany", rating: 0.9 - i / 100, premium: false })
        return list
    }

    // A block for `shown` with `own` signed in, once its first loads have landed. A hidden block
    // (a tab not yet opened) gets the loads the tabs start at sign-in.
    function makeBlock(own, shown, visible) {
        TestEnv.setUser(own, true)
        tryVerify(() => AuthViewModel.userUid === own)
        TestEnv.statsVM.loadStatsSummary(shown)
        tryVerify(() => !TestEnv.statsVM.statsSummaryLoading)
        docs.mark()
        const block = createTemporaryObject(statsComponent, test, { width: test.width, userUid: shown, uid: own,
                                                                    visible: visible !== false })
        if (!block.visible) {
            TestEnv.statsVM.loadRatingHistory(shown)
            TestEnv.statsVM.loadPersonalStats(shown)
        }
        tryVerify(() => !TestEnv.statsVM.frequencyDataAnyLoading && !TestEnv.statsVM.ratingsToGraphLoading)
        return block
    }

    // In the order of the block: a repeater puts its rows among its parent's children in order.
    function visibleChildren(root, name) {
        const found = []
        const stack = [root]
        while (stack.length > 0) {
            const item = stack.pop()
            if (item.objectName === name && item.visible)
                found.push(item)
            for (let i = item.children.length - 1; i >= 0; --i)
                stack.push(item.children[i])
        }
        return found
    }

    function test_appearanceLoads_data() {
        return [
            { tag: "own statistics", own: "p1", shown: "p1", calls: [] },
            { tag: "another player's", own: "p1", shown: "p3", calls: ["personalStats(p3)"] }
        ]
    }

    function test_appearanceLoads(data) {
        docs.setLeaderboard(players(5))
        makeBlock(data.own, data.shown)
        compare(docs.calls(), data.calls)
        compare(docs.reads(), ["users/" + data.shown + "/advancedstats/personalstats",
                                            "newleaderboardusers/" + data.shown + "/leaderboardarray"])
        // The leaderboard now follows the shown player.
        tryCompare(TestEnv.leaderboardVM, "yourIndex", Number(data.shown.substring(1)))
    }

    function test_rankWindow_data() {
        return [
            { tag: "first", shown: "p0", places: ["1", "2", "3"], marked: "1" },
            { tag: "second", shown: "p1", places: ["1", "2", "3", "4"], marked: "2" },
            { tag: "eighth", shown: "p7", places: ["6", "7", "8", "9", "10"], marked: "8" },
            { tag: "last", shown: "p9", places: ["8", "9", "10"], marked: "10" },
            { tag: "absent", shown: "zz", places: [], marked: "" }
        ]
    }

    function test_rankWindow(data) {
        docs.setLeaderboard(players(10))
        const block = makeBlock("p0", data.shown)
        tryVerify(() => TestEnv.leaderboardVM.leaderboardArrayAsStructs.length === 10)
        const shownRows = () => visibleChildren(block, "rankRow")
        const places = () => shownRows().map(r => findChild(r, "place").text)
        tryVerify(() => places().join() === data.places.join(), 5000, places().join())
        compare(shownRows().filter(r => r.marked).map(r => findChild(r, "place").text),
                data.marked === "" ? [] : [data.marked])
        compare(visibleChildren(block, "noRank").length, data.places.length === 0 ? 1 : 0)
        if (data.places.length === 0)
            compare(visibleChildren(block, "noRank")[0].text, "Play 5 games to receive a rank.")
    }

    function test_bestWord_data() {
        const twelve = "abcdefghijkl"
        const letters = {}
        for (const c of "ABCDEFGHIJKL")
            letters[c] = "0"
        return [
            { tag: "doubling and points tiles", word: "qi", letters: { Q: "doubled", I: "3" }, points: 26,
              tiles: ["DoubleLetterView2:Q", "PointsLetterView2:I"], rows: 1 },
            { tag: "twelve letters take two rows", word: twelve, letters: letters, points: 12,
              tiles: twelve.toUpperCase().split("").map(c => "NoPointsLetterView2:" + c), rows: 2 },
            { tag: "all disabled: the badge alone", word: "zz", letters: { Z: "disabled" }, points: 4,
              tiles: [], rows: 0 }
        ]
    }

    function test_bestWord(data) {
        docs.setPersonalStats("p0", data.word, data.points, data.letters, [{ word: "cat", frequency: 2 }])
        const block = makeBlock("p0", "p0")
        const grid = findChild(block, "tiles")
        const loadedCells = () => Array.prototype.filter.call(grid.children, c => c.item)
        tryVerify(() => loadedCells().length === data.tiles.length)
        waitForRendering(grid)
        const cells = loadedCells().sort((a, b) => a.y - b.y || a.x - b.x)
        compare(cells.map(c => c.item.objectName + ":" + c.item.letter), data.tiles)
        compare(new Set(cells.map(c => c.y)).size, data.rows)
        compare(findChild(block, "pointsBadge").text, data.points + " pts")
        verify(findChild(block, "pointsBadge").visible)
    }

    function test_noBestWord() {
        docs.setPersonalStats("p5", "", 0, {}, [])
        const block = makeBlock("p5", "p5")
        compare(visibleChildren(block, "noWords").length, 2)
    }

    // Whatever a box shows lies inside it, and the next box starts below it.
    function checkBoxesHoldTheirContent(block, step) {
        const names = ["bestWordBox", "rankBox", "frequencyBox", "ratingChartBox"]
        const boxes = names.map(n => findChild(block, n))
        for (let i = 0; i < boxes.length; ++i) {
            // The rank box is the box itself; the others show one of two instances.
            const box = boxes[i].item !== undefined ? boxes[i].item : boxes[i]
            verify(box, names[i] + " after " + step)
            const outside = []
            const visit = item => {
                for (let c = 0; c < item.children.length; ++c) {
                    const child = item.children[c]
                    if (!child.visible || child.height <= 0)
                        continue
                    const bottom = child.mapToItem(box, 0, child.height).y
                    if (bottom > box.height + 0.5)
                        outside.push((child.objectName || String(child)) + " ends at " + bottom)
                    visit(child)
                }
            }
            visit(box)
            compare(outside, [], names[i] + " (" + box.height + " high) after " + step)
            // A box as high as its content asks, and its place in the block as high as the box.
            compare(box.height, box.implicitHeight, names[i] + " after " + step)
            compare(boxes[i].implicitHeight, box.implicitHeight, names[i] + " after " + step)
            compare(boxes[i].height, box.height, names[i] + " after " + step)
            if (i + 1 < boxes.length)
                verify(boxes[i + 1].y >= boxes[i].y + boxes[i].height,
                       names[i + 1] + " at " + boxes[i + 1].y + " overlaps " + names[i] + " after " + step)
        }
        verify(block.implicitHeight >= boxes[3].y + boxes[3].height, "block height after " + step)
    }

    // A new player's block, then the loads of the first game's statistics in every order: one after
    // the other, together in one turn, with the block hidden, without a width or resized, with frames
    // drawn in between, through "No words played." and the spinner, and the leaderboard's place
    // arriving before or after them. Steps: a load ("personal", "rating", "both", "summary", "rank",
    // "refresh"), "loading" (loads started, not awaited), "settle", "noWords" (the new player's empty
    // statistics, loaded), "firstGame" and "fifth" (what the host writes), "hide", "show", "narrow"
    // (no width), "resize" (a narrower width).
    function test_boxesFollowTheirContent_data() {
        return [
            { tag: "words, then ratings", steps: ["personal", "rating"] },
            { tag: "ratings, then words", steps: ["rating", "personal"] },
            { tag: "both in one turn", steps: ["both"] },
            { tag: "summary between", steps: ["personal", "summary", "rating"] },
            { tag: "summary first", steps: ["summary", "rating", "personal"] },
            { tag: "place first", steps: ["rank", "personal", "rating"] },
            { tag: "place last", steps: ["rating", "personal", "rank"] },
            { tag: "place between", steps: ["personal", "rank", "rating"] },
            { tag: "loaded while hidden", steps: ["hide", "both", "show"] },
            { tag: "words while hidden, ratings shown", steps: ["hide", "personal", "show", "rating"] },
            { tag: "ratings while hidden, words shown", steps: ["hide", "rating", "show", "personal"] },
            { tag: "hidden while loading", steps: ["loading", "hide", "settle", "show"] },
            { tag: "first game, then fifth", steps: ["both", "fifth", "both"] },
            { tag: "no words, then words", steps: ["noWords", "firstGame", "personal", "rating"] },
            { tag: "no words, then loading, then words", steps: ["noWords", "firstGame", "loading", "settle"] },
            { tag: "no words while hidden, words shown", steps: ["hide", "noWords", "show", "firstGame", "both"] },
            { tag: "refreshed", steps: ["both", "refresh"] },
            { tag: "resized after loading", steps: ["both", "resize", "show"] },
            { tag: "resized while loading", steps: ["loading", "resize", "settle", "show"] },
            { tag: "resized between loads", steps: ["personal", "resize", "rating", "show"] },
            { tag: "made hidden, shown after the first game", hidden: true, steps: ["show", "both"] },
            { tag: "made hidden, loaded, then shown", hidden: true, steps: ["both", "show"] },
            { tag: "made hidden, shown while loading", hidden: true, steps: ["loading", "show", "settle"] },
            { tag: "made hidden, shown between loads", hidden: true, steps: ["personal", "show", "rating"] },
            { tag: "made hidden without a width", hidden: true, steps: ["narrow", "both", "show"] },
            { tag: "made hidden without a width, loading", hidden: true, steps: ["narrow", "loading", "show", "settle"] },
            { tag: "made hidden without a width, no words first", hidden: true,
              steps: ["narrow", "noWords", "show", "firstGame", "loading", "settle"] },
        ]
    }

    function firstGame() {
        docs.setPersonalStats("p9", "jukebox", 21, { J: "3", U: "0", K: "doubled", E: "1", B: "trippled", O: "0", X: "2" },
                              [{ word: "jukebox", frequency: 1 }, { word: "tea", frequency: 1 }])
        docs.setRatingHistory("p9", [0.61])
        docs.setSummary("p9", 0.61, 0, 1, 2)
    }

    function test_boxesFollowTheirContent(data) {
        failOnWarning(/polish loop/)
        failOnWarning(/[Bb]inding loop/)
        TestEnv.reset()
        docs.setLeaderboard(players(3))
        docs.setPersonalStats("p9", "", 0, {}, [])
        docs.setRatingHistory("p9", [])
        const block = makeBlock("p9", "p9", !data.hidden)
        if (block.visible) {
            waitForRendering(block)
            checkBoxesHoldTheirContent(block, "the first loads")
        }

        if (data.steps.indexOf("firstGame") < 0)
            firstGame()
        const vm = TestEnv.statsVM
        const settled = () => !vm.frequencyDataAnyLoading && !vm.ratingsToGraphLoading && !vm.statsSummaryLoading
        for (const step of data.steps) {
            if (step === "personal") {
                vm.loadPersonalStats("p9")
            } else if (step === "rating") {
                vm.loadRatingHistory("p9")
            } else if (step === "both") {
                vm.loadPersonalStats("p9")
                vm.loadRatingHistory("p9")
            } else if (step === "summary") {
                vm.loadStatsSummary("p9")
            } else if (step === "rank") {
                docs.setLeaderboard(players(3).concat([{ uid: "p9", username: "newcomer", country: "France",
                                                         rating: 0.61, premium: false }]))
                tryCompare(TestEnv.leaderboardVM, "yourIndex", 3)
            } else if (step === "refresh") {
                TestEnv.answer("personalStats", {})
                block.refresh()
            } else if (step === "loading") {
                vm.loadPersonalStats("p9")
                vm.loadRatingHistory("p9")
                continue
            } else if (step === "noWords") {
                docs.setPersonalStats("p9", "", 0, {}, [{ word: "", frequency: 0 }])
                vm.loadPersonalStats("p9")
            } else if (step === "firstGame") {
                firstGame()
                continue
            } else if (step === "narrow") {
                block.width = 0
            } else if (step === "resize") {
                block.width = test.width - 90
            } else if (step === "settle") {
                wait(0)
            } else if (step === "fifth") {
                docs.setRatingHistory("p9", [0.61, 0.62, 0.6, 0.64, 0.66])
            } else {
                if (step === "show")
                    block.width = test.width
                block.visible = step === "show"
            }
            tryVerify(settled)
            if (block.visible) {
                waitForRendering(block)
                checkBoxesHoldTheirContent(block, step)
            }
        }
        verify(findChild(block, "frequencyBox").item.hasWords)
    }

    function test_refreshButtonLoadsWithoutTheListener() {
        docs.setLeaderboard(players(5))
        const block = makeBlock("p0", "p2")
        tryCompare(TestEnv.leaderboardVM, "yourIndex", 2)
        docs.mark()
        Haptics.clear()
        const button = createTemporaryObject(block.refreshButton, test)
        mouseClick(button)
        compare(docs.calls(), ["personalStats(p2)"])
        compare(docs.reads(), ["newleaderboardusers/p2/leaderboardarray",
                                            "users/p2/statssummary/statssummary"])
        compare(Haptics.impacts, ["heavy"])
        compare(TestEnv.leaderboardVM.leaderboardArrayAsStructs.length, 5)
    }
}
