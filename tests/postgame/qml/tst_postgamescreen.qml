import QtQuick
import QtTest
import Lexaro
import LexaroTest
import "Walk.js" as Walk

// The post-game screen over the real view models: the summary cells, the scoreboard's name cell,
// the title and branch, the loads on every appearance, the confetti and the auto-join toolbar.
Item {
    id: root

    width: 420
    height: 900

    Component {
        id: summaryComponent
        GameSummaryTable {
            width: 420
            gameVM: TestEnv.gameVM
            leaderboardVM: TestEnv.leaderboardVM
            gamesVM: TestEnv.gamesVM
            statsVM: TestEnv.statsVM
            ads: TestEnv.ads
            gameID: "g1"
            userUid: "u1"
        }
    }

    Component {
        id: boardComponent
        GameLeaderBoard {
            width: 420
            allRanksArray: TestEnv.gameVM.model.allRanksArray
            gameVM: TestEnv.gameVM
            leaderboardVM: TestEnv.leaderboardVM
            isPostGameStatsOnly: true
            gamesVM: TestEnv.gamesVM
            statsVM: TestEnv.statsVM
            ads: TestEnv.ads
            userUid: "u1"
        }
    }

    Component {
        id: stackComponent
        NavigationStack {
            width: 420
            height: 900
            animated: false
            initialItem: Item {}
        }
    }

    Component {
        id: coverPage
        Item {}
    }

    TestCase {
        id: t

        name: "PostGameScreen"
        when: windowShown

        function init() {
            TestEnv.reset()
            Haptics.clear()
            TestEnv.setModel({ user: { uid: "u1", username: "ann", autoJoin: true }, betweenTimeRemaining: 37 })
        }

        function results() {
            return [{ uid: "u2", username: "bob", rank: 1, score: 40, country: "Canada", gameID: "g1",
                      highestword: "quiz", highestwordvalue: 22 },
                    { uid: "u1", username: "ann", rank: 2, score: 30, country: "Germany", gameID: "g1",
                      highestword: "", highestwordvalue: 0 }]
        }

        function test_summaryCells_data() {
            return [
                { tag: "no outcome yet", outcome: { exists: false }, rating: "spinner" },
                { tag: "new player, even with the sentinel",
                  outcome: { exists: true, newUser: true, topNRating: 123456789 }, rating: "Must play 5 games" },
                { tag: "fewer than three words",
                  outcome: { exists: true, newUser: false, topNRating: 123456789 }, rating: "Must play 3 words" },
                { tag: "a gain", outcome: { exists: true, newUser: false, topNRating: 1.23456, ratingDelta: 0.0123 },
                  rating: "1234.60", change: "+12.30", red: false },
                { tag: "no change", outcome: { exists: true, newUser: false, topNRating: 1.5, ratingDelta: 0 },
                  rating: "1500.00", change: "+0.00", red: false },
                { tag: "a loss rounded to zero",
                  outcome: { exists: true, newUser: false, topNRating: 0.5, ratingDelta: -0.000004 },
                  rating: "500.00", change: "-0.00", red: true },
                { tag: "seen by another player", outcome: { exists: false }, rating: "spinner", uid: "u9" },
            ]
        }

        function test_summaryCells(data) {
            TestEnv.setModel({ ratingObjSummary: data.outcome, summaryObj: { place: 11 },
                               user: { uid: data.uid || "u1" }, allRanksArray: results() })
            const summary = createTemporaryObject(summaryComponent, root)
            const cell = findChild(summary, "ratingCell")
            if (data.rating === "spinner") {
                compare(Walk.shown(cell, "ratingSpinner").length, 1)
            } else if (data.change === undefined) {
                compare(Walk.shown(cell, "ratingNotice")[0].text, data.rating)
            } else {
                compare(Walk.shown(cell, "ratingFigure")[0].text, data.rating)
                const change = Walk.shown(cell, "ratingChange")[0]
                compare(change.text, data.change)
                compare(Qt.colorEqual(change.color, data.red ? Theme.bubbleRed : Theme.systemGreen), true)
            }
            compare(findChild(summary, "placeFigure").text, "11th")
            // The own result without ads due shows the ad-free note; seen by another player, a profile link.
            compare(summary.thirdCell, data.uid ? "profile" : "adFree")
        }

        function test_thirdCell_data() {
            return [
                { tag: "own, ads due", viewed: "u1", adsDue: true, cell: "viewAdButton", links: 0 },
                { tag: "own, ad free", viewed: "u1", adsDue: false, cell: "adFreeText", links: 0 },
                { tag: "another player in the results", viewed: "u2", adsDue: true, cell: "", links: 1 },
                { tag: "another player missing from the results", viewed: "u7", adsDue: true, cell: "", links: 0 },
            ]
        }

        function test_thirdCell(data) {
            TestEnv.setModel({ allRanksArray: results() })
            if (data.adsDue) {
                TestEnv.setDocument("ads/showads", { showads: true, numgames: -1, seconds: 60 })
                TestEnv.gamesVM.listenShowAds()
                tryCompare(TestEnv.gamesVM, "numGames", -1)
            }
            const summary = createTemporaryObject(summaryComponent, root, { userUid: data.viewed })
            compare(Walk.shown(summary, "profileLink").length, data.links)
            for (const name of ["viewAdButton", "adFreeText"])
                compare(Walk.shown(summary, name).length, name === data.cell ? 1 : 0)
        }

        function test_nameCell_data() {
            const row = { uid: "u1", username: "a<b>" }
            return [
                { tag: "placeholder", deltas: [{ uid: "loading", delta: 0, newUser: false }], labels: [["loading", ""]] },
                { tag: "new player, whatever the delta", deltas: [{ uid: "u1", delta: 0.2, newUser: true }], labels: [["badge", "New"]] },
                { tag: "gain", deltas: [{ uid: "u1", delta: 0.127, newUser: false }], labels: [["badge", "+1.3"]] },
                { tag: "loss", deltas: [{ uid: "u1", delta: -0.45, newUser: false }], labels: [["badge", "-4.5"]] },
                { tag: "no change", deltas: [{ uid: "u1", delta: 0, newUser: false }], labels: [["plain", ""]] },
                { tag: "no entry", deltas: [{ uid: "u2", delta: 0.5, newUser: false }], labels: [] },
                { tag: "two entries", deltas: [{ uid: "u1", delta: 0.1, newUser: false }, { uid: "u1", delta: 0, newUser: false }],
                  labels: [["badge", "+1.0"], ["plain", ""]] },
            ].map(d => Object.assign(d, { row: row }))
        }

        function test_nameCell(data) {
            const board = createTemporaryObject(boardComponent, root)
            const labels = board.nameLabels(data.row, data.deltas)
            compare(labels.map(l => [l.kind, l.badge]), data.labels)
            compare(labels.map(l => l.name), data.labels.map(() => "a<b>"))
        }

        // A long name gives way: it elides, and the badge with its closing parenthesis stays whole
        // inside the cell.
        // `stored` is the rating change as the game's document holds it.
        function test_nameCellLayout_data() {
            const longName = "WittyIbisWittyIbis21"
            return [
                { tag: "20 characters, new", username: longName, stored: 0.002, newUser: true, badge: "New", elided: true },
                { tag: "20 characters, gain", username: longName, stored: 0.00127, newUser: false, badge: "+1.3", elided: true },
                { tag: "20 characters, loss", username: longName, stored: -0.1234, newUser: false, badge: "-123.4", elided: true },
                { tag: "13 characters, no change", username: "WittyIbis2134", stored: 0, newUser: false, badge: "", elided: false },
                { tag: "short name, gain", username: "ann", stored: 0.00127, newUser: false, badge: "+1.3", elided: false },
            ]
        }

        function test_nameCellLayout(data) {
            TestEnv.setModel({ allRanksArray: [{ uid: "u1", username: data.username, rank: 1, score: 40, country: "Canada",
                                                 gameID: "g1", highestword: "quiz", highestwordvalue: 22 }] })
            TestEnv.setDocument("testRatingDelta/g1", { allPlayersRatingChanges: [{
                uid: "u1", gameid: "g1", didPlayThreeWords: true, newUser: data.newUser,
                ratingDelta: TestEnv.real(data.stored) }] })
            TestEnv.gameVM.listenRatingChanges("g1")
            tryVerify(() => TestEnv.gameVM.deltaArray.length === 1 && TestEnv.gameVM.deltaArray[0].uid === "u1")
            const board = createTemporaryObject(boardComponent, root)
            const cell = Walk.shown(board, "nameCell")[0]
            const name = Walk.shown(cell, "nameLabel")[0]
            tryVerify(() => name.width > 0)
            waitForRendering(board)
            compare(name.truncated, data.elided)
            const right = item => item.mapToItem(cell, item.width, 0).x
            verify(right(name) <= cell.width, right(name) + " > " + cell.width)
            const badges = Walk.shown(cell, "nameBadge")
            compare(badges.map(b => b.text), data.badge === "" ? [] : [data.badge])
            if (data.badge === "")
                return
            const end = Walk.shown(cell, "nameBadgeEnd")[0]
            verify(right(name) <= badges[0].mapToItem(cell, 0, 0).x)
            verify(right(end) <= cell.width, right(end) + " > " + cell.width)
            compare(badges[0].font.family, Fonts.bold(12).family)
            compare(badges[0].font.pixelSize, 12)
            compare(badges[0].font.bold, true)
        }

        function test_scoreboardRows() {
            TestEnv.setModel({ allRanksArray: results() })
            const board = createTemporaryObject(boardComponent, root)
            const rows = Walk.shown(board, "scoreboardRow")
            compare(rows.length, 2)
            compare(findChild(rows[0], "rankText").text, "1")
            compare(findChild(rows[0], "bestWordText").text, "quiz: 22pts")
            compare(findChild(rows[1], "bestWordText").text, "No Word")
            compare(Qt.colorEqual(findChild(rows[1], "bestWordText").color, Theme.bSRedText), true)
            // The placeholder rating changes: a spinner beside every name.
            compare(Walk.shown(board, "nameSpinner").length, 2)
            verify(!rows[0].highlighted)
            verify(rows[1].highlighted)
        }

        function openScreen(properties) {
            const stack = createTemporaryObject(stackComponent, root)
            const screen = stack.push(Qt.createComponent("qrc:/Lexaro/PostGameStats.qml"), Object.assign({
                gameVM: TestEnv.gameVM, leaderboardVM: TestEnv.leaderboardVM, gameID: "g1", userUid: "u1",
                isAutoJoining: true, isPostGameStatsOnly: true, gamesVM: TestEnv.gamesVM, statsVM: TestEnv.statsVM,
                autoJoinText: "Joining in", ads: TestEnv.ads }, properties))
            verify(screen)
            return { stack: stack, screen: screen }
        }

        function test_titleAndBranch_data() {
            return [
                { tag: "own, game flow", props: { userUid: "u1", isPostGameStatsOnly: true }, ranks: [],
                  title: "Game Stats", content: true, toolbar: true },
                { tag: "own, from history", props: { userUid: "u1", isPostGameStatsOnly: false }, ranks: results(),
                  title: "Game Stats", content: true, toolbar: false },
                { tag: "own, from history, results not loaded", props: { userUid: "u1", isPostGameStatsOnly: false },
                  ranks: [], title: "", content: false, toolbar: false },
                { tag: "another player", props: { userUid: "u2", isPostGameStatsOnly: true }, ranks: results(),
                  title: "bob", content: true, toolbar: false },
                { tag: "another player missing", props: { userUid: "u7", isPostGameStatsOnly: false }, ranks: results(),
                  title: "", content: false, toolbar: false },
            ]
        }

        function test_titleAndBranch(data) {
            TestEnv.setModel({ allRanksArray: data.ranks })
            const s = openScreen(data.props)
            compare(s.screen.navigationTitle, data.title)
            compare(s.screen.content !== null, data.content)
            compare(s.screen.trailingToolbar !== null, data.toolbar)
        }

        function test_rowOpensThatPlayersResult_data() {
            return [
                { tag: "game flow", flow: true },
                { tag: "from history", flow: false },
            ]
        }

        function test_rowOpensThatPlayersResult(data) {
            TestEnv.setModel({ allRanksArray: results() })
            const s = openScreen({ isPostGameStatsOnly: data.flow })
            const rows = Walk.shown(s.screen, "scoreboardRow")
            mouseClick(rows[0])
            compare(s.stack.depth, 3)
            const opened = s.stack.currentItem
            compare(opened.userUid, "u2")
            compare(opened.gameID, "g1")
            compare(opened.isPostGameStatsOnly, data.flow)
            compare(opened.navigationTitle, "bob")
        }

        // A thousand players: the screen makes only the scoreboard rows in sight, and scrolled to any
        // of them it shows that player's row in place, which opens that player's result.
        function test_rowInSight_data() {
            return [
                { tag: "first", index: 0 },
                { tag: "middle", index: 500 },
                { tag: "last", index: 999 },
            ]
        }

        function test_rowInSight(data) {
            const ranks = []
            for (let i = 0; i < 1000; ++i)
                ranks.push({ uid: "p" + i, username: "player" + i, rank: i + 1, score: 1000 - i, country: "Canada",
                             gameID: "g1", highestword: "quiz", highestwordvalue: 22 })
            TestEnv.setModel({ allRanksArray: ranks })
            const s = openScreen({})
            const scroll = s.screen.content.scrollView
            const list = findChild(s.screen, "scoreboardRows")
            tryVerify(() => Walk.shown(list, "scoreboardRow").length > 0)
            const made = () => Walk.shown(list, "scoreboardRow")
            verify(made().length < 100, made().length + " rows made")

            const first = made()[0]
            const pitch = first.height + list.spacing
            const top = list.parent.mapToItem(scroll.contentItem, 0, 0).y
            scroll.contentY = Math.max(0, Math.min(top + data.index * pitch - scroll.height / 2,
                                                   scroll.contentHeight - scroll.height))
            waitForRendering(s.screen)
            verify(made().length < 100, made().length + " rows made")
            const row = made().find(r => findChild(r, "rankText").text === String(data.index + 1))
            verify(row, "row " + (data.index + 1) + " is made")
            const at = row.mapToItem(scroll, 0, 0).y
            verify(at >= 0 && at + row.height <= scroll.height, "row at " + at + " in a view of " + scroll.height)
            compare(findChild(row, "bestWordText").text, "quiz: 22pts")
            mouseClick(row)
            compare(s.stack.depth, 3)
            compare(s.stack.currentItem.userUid, "p" + data.index)
            compare(s.stack.currentItem.navigationTitle, "player" + data.index)
        }

        function test_loadsOnEveryAppearance() {
            TestEnv.setModel({ allRanksArray: results() })
            const s = openScreen({ gameID: "g1", userUid: "u1" })
            for (const path of ["testRatingDelta/g1", "games2/g1", "newleaderboardusers/u1/games/g1", "users/u1/analysis/g1"])
                compare(TestEnv.listenerCount(path), 1, path)
            TestEnv.setDocument("users/u1/analysis/g1", { uniqueWords: ["cat"], gameLetters: { A: "1" } })
            tryVerify(() => TestEnv.gameVM.model.gameAnalysisData.isDone)

            s.stack.push(coverPage)
            verify(!s.screen.visible)
            s.stack.pop()
            // The analysis request starts again from its placeholder; each load keeps one listener.
            compare(TestEnv.gameVM.model.gameAnalysisData.isDone, false)
            for (const path of ["testRatingDelta/g1", "games2/g1", "newleaderboardusers/u1/games/g1", "users/u1/analysis/g1"])
                compare(TestEnv.listenerCount(path), 1, path)
            tryVerify(() => TestEnv.gameVM.model.gameAnalysisData.isDone)
        }

        function test_confetti_data() {
            return [
                { tag: "gain in the game flow", flow: true, delta: 0.01, place: 2, bursts: 1 },
                { tag: "win without a gain", flow: true, delta: 0, place: 1, bursts: 1 },
                { tag: "no gain, second place", flow: true, delta: 0, place: 2, bursts: 0 },
                { tag: "a loss", flow: true, delta: -0.01, place: 3, bursts: 0 },
                { tag: "gain seen from history", flow: false, delta: 0.01, place: 1, bursts: 0 },
            ]
        }

        function test_confetti(data) {
            TestEnv.setModel({ allRanksArray: results(), summaryObj: { place: data.place },
                               ratingObjSummary: { exists: true, ratingDelta: data.delta } })
            const s = openScreen({ isPostGameStatsOnly: data.flow })
            const content = s.screen.content
            compare(content.confetti.bursts, data.bursts)
            tryCompare(content, "counter", 0)
            compare(Haptics.impacts, data.bursts ? ["medium"] : [])
            // Coming back from a pushed screen may earn another burst, with the values held then.
            TestEnv.setModel({ summaryObj: { place: data.place }, ratingObjSummary: { exists: true, ratingDelta: data.delta } })
            s.stack.push(coverPage)
            s.stack.pop()
            compare(content.confetti.bursts, 2 * data.bursts)
            tryCompare(content, "counter", 0)
        }

        function test_autoJoinToolbar() {
            TestEnv.setModel({ allRanksArray: results() })
            TestEnv.markCalls()
            const s = openScreen({ isAutoJoining: false, autoJoinText: "Joining in" })
            const toolbar = findChild(s.stack, "autoJoinToolbar")
            verify(toolbar)
            // On its first appearance the text follows the switch.
            compare(findChild(toolbar, "autoJoinText").text, "Auto join? 37")
            const toggle = findChild(toolbar, "autoJoinSwitch")
            mouseClick(toggle)
            compare(findChild(toolbar, "autoJoinText").text, "Joining in 37")
            compare(TestEnv.gameVM.model.user.autoJoin, true)
            verify(TestEnv.callNames().indexOf("updateAutoplay") >= 0)
            mouseClick(toggle)
            compare(findChild(toolbar, "autoJoinText").text, "Auto join? 37")
            compare(TestEnv.gameVM.model.user.autoJoin, false)
        }
    }
}
