import QtQuick
import QtTest
import Lexaro
import LexaroTest

Item {
    id: root
    width: 390
    height: 700

    // The band as the game screen has it: the root page of the Play tab's navigation stack.
    Component {
        id: playTab
        NavigationStack {
            id: nav
            readonly property LexaroVM vm: TestEnv.gameVM
            readonly property TypedWord typed: TypedWord { text: "CAT" }
            readonly property Item view: band
            anchors.fill: parent
            animated: false
            initialItem: WordNotificationIsCalculatingView {
                id: band
                gameVM: nav.vm
                word: nav.typed
                leaderboardVM: TestEnv.leaderboardVM
                gamesVM: TestEnv.gamesVM
                statsVM: TestEnv.statsVM
                ads: TestEnv.ads
            }
        }
    }

    TestCase {
        name: "RoundPhase"
        when: windowShown

        function init() {
            TestEnv.reset()
            TestEnv.setModel({ gameLoading: false, gameTimeRemaining: 30, user: { uid: "u1" } })
        }

        function makeTab() {
            const nav = createTemporaryObject(playTab, root)
            verify(nav)
            return { vm: nav.vm, typed: nav.typed, nav: nav, view: nav.view }
        }

        function shownPhase(view) {
            return view.phaseContent ? view.phaseContent.objectName : ""
        }

        function test_phaseChoice_data() {
            return [
                { tag: "loading wins over calculating", fields: { gameLoading: true, isCalculatingGameStats: true },
                  phase: "loadingPhase", cleared: false },
                { tag: "calculating", fields: { isCalculatingGameStats: true }, phase: "calculatingPhase", cleared: true },
                { tag: "hand-over wins over a finished countdown", fields: { moveToPostGameStats: true, betweenTimeRemaining: 0 },
                  phase: "postGamePhase", cleared: false },
                { tag: "hand-over during the countdown", fields: { moveToPostGameStats: true, betweenTimeRemaining: 30 },
                  phase: "postGamePhase", cleared: false },
                { tag: "countdown at 1", fields: { betweenTimeRemaining: 1 }, phase: "betweenPhase", cleared: true },
                { tag: "countdown at 0", fields: { betweenTimeRemaining: 0 }, phase: "", cleared: false },
                { tag: "negative countdown", fields: { betweenTimeRemaining: -3 }, phase: "", cleared: false }
            ]
        }
        function test_phaseChoice(data) {
            const t = makeTab()
            compare(shownPhase(t.view), "")
            TestEnv.setModel(data.fields)
            compare(shownPhase(t.view), data.phase)
            compare(t.typed.text, data.cleared ? "" : "CAT")
        }

        // The countdown clears the word when it comes on screen, not on each of its ticks.
        function test_countdownClearsOnlyWhenItAppears() {
            const t = makeTab()
            TestEnv.setModel({ betweenTimeRemaining: 30 })
            compare(t.typed.text, "")
            t.typed.text = "DO"
            TestEnv.setModel({ betweenTimeRemaining: 29 })
            compare(t.typed.text, "DO")
        }

        function test_refreshGame() {
            const t = makeTab()
            TestEnv.setModel({ gameLoading: true })
            Haptics.clear()
            const button = findChild(t.view, "refreshGameButton")
            verify(button)
            TestEnv.setUser("u1")
            TestEnv.markCalls()
            mouseClick(button)
            // The functions warmed up, the player's record and the newest game listened to.
            compare(TestEnv.callNames(), ["getTime", "submitWordThree"])
            compare(TestEnv.listenerCount("users/u1"), 1)
            compare(TestEnv.listenerCount("games2"), 1)
            compare(Haptics.impacts, [])
            compare(shownPhase(t.view), "loadingPhase")
        }

        function test_handOverPushesThePostGameScreen() {
            const t = makeTab()
            TestEnv.setModel({ gameID: "g9", user: { uid: "u7", autoJoin: false } })
            TestEnv.setModel({ moveToPostGameStats: true, betweenTimeRemaining: 30 })
            compare(t.nav.depth, 2)
            const page = t.nav.currentItem
            compare(page.navigationTitle, "Game Stats")
            compare(findChild(t.nav, "navigationTitle").text, "Game Stats")
            compare(page.gameID, "")
            compare(page.userUid, "u7")
            compare(page.isAutoJoining, false)
            compare(page.isPostGameStatsOnly, true)
            compare(page.autoJoinText, "Joining in")
            verify(page.ads === TestEnv.ads)
            // The newest game's rating changes, results, rating outcome and analysis are listened to.
            for (const path of ["testRatingDelta/g9", "games2/g9", "newleaderboardusers/u7/games/g9", "users/u7/analysis/g9"])
                compare(TestEnv.listenerCount(path), 1, path)
            compare(findChild(page, "resultTitle").text, "Game Stats")
            compare(findChild(t.nav, "autoJoinText").text, "Joining in 30")
        }

        function test_backFromThePostGameScreenRestartsTheGameLoop() {
            const t = makeTab()
            TestEnv.setModel({ moveToPostGameStats: true, betweenTimeRemaining: 30 })
            compare(t.nav.depth, 2)
            TestEnv.clearLog()
            t.typed.text = "AB"
            mouseClick(findChild(t.nav, "backButton"))
            compare(t.nav.depth, 1)
            compare(t.view.isShowingDetailView, false)
            compare(t.vm.model.moveToPostGameStats, false)
            compare(TestEnv.log(), ["listening to the latest game"])
            compare(TestEnv.listenerCount("games2"), 1)
            // Listening afresh loads the newest game first.
            compare(shownPhase(t.view), "loadingPhase")
            compare(t.typed.text, "")

            // The next hand-over, once the game has loaded, opens the screen again.
            TestEnv.setModel({ gameLoading: false, moveToPostGameStats: true })
            compare(t.view.isShowingDetailView, true)
            compare(t.nav.depth, 2)
        }

        function test_autoJoinClosesThePostGameScreen() {
            const t = makeTab()
            TestEnv.setModel({ moveToPostGameStats: true, betweenTimeRemaining: 30 })
            compare(t.nav.depth, 2)
            TestEnv.clearLog()
            TestEnv.markCalls()
            TestEnv.setModel({ moveToPostGameStats: false, betweenTimeRemaining: 0, gameTimeRemaining: 85 })
            compare(t.nav.depth, 1)
            compare(TestEnv.log(), [])
            compare(TestEnv.callNames(), [])
            compare(shownPhase(t.view), "")
        }

        function test_autoJoinSwitch() {
            const t = makeTab()
            TestEnv.setModel({ moveToPostGameStats: true, betweenTimeRemaining: 12 })
            const toggle = findChild(t.nav, "autoJoinSwitch")
            verify(toggle)
            compare(toggle.checked, true)
            TestEnv.markCalls()
            mouseClick(toggle)
            compare(TestEnv.calls().map(c => c.name + ":" + c.data.autoPlayChange), ["updateAutoplay:false"])
            compare(t.vm.model.user.autoJoin, false)
            compare(findChild(t.nav, "autoJoinText").text, "Auto join? 12")
            mouseClick(toggle)
            compare(findChild(t.nav, "autoJoinText").text, "Joining in 12")
        }

        // The typed word's layer keeps the band's height while nothing else shows.
        function test_typedWordGivesTheBandItsHeight() {
            const t = makeTab()
            const label = findChild(t.view, "typedWord")
            compare(label.text, "CAT")
            t.typed.text = ""
            compare(t.view.implicitHeight, 125 + 2 * Theme.standardPadding)
        }
    }
}
