import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "ContentView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component { id: rootComponent; ContentView {} }

    // Where the counts of reads and calls stood when the current step began.
    property var marks: ({ reads: 0, calls: 0 })

    function mark() {
        marks = { reads: TestEnv.readLog().length, calls: TestEnv.callNames().length }
    }

    // What the signed-in root's initial loads leave behind since mark(): the statistics read in
    // order, the calls sent, and the listeners on the leaderboard, the player's games and record.
    function initialLoads(uid) {
        const statsReads = ["newleaderboardusers/" + uid + "/leaderboardarray", "users/" + uid + "/advancedstats/personalstats",
                            "users/" + uid + "/wordarrayunique/1", "users/" + uid + "/statssummary/statssummary"]
        const loads = TestEnv.readLog().slice(marks.reads).filter(p => statsReads.includes(p)).map(p => "read " + p)
        for (const name of TestEnv.callNames().slice(marks.calls))
            if (name === "personalStats" || name === "updateAutoplay")
                loads.push("call " + name)
        for (const target of ["newleaderboardarray/leaderboardarray/leaderboardarray", "users/" + uid + "/games", "users/" + uid])
            if (uid !== "" && TestEnv.listenerCount(target) > 0)
                loads.push("listen " + target)
        return loads
    }

    function expectedInitialLoads(uid) {
        return ["read newleaderboardusers/" + uid + "/leaderboardarray", "read users/" + uid + "/advancedstats/personalstats",
                "read users/" + uid + "/wordarrayunique/1", "read users/" + uid + "/statssummary/statssummary",
                "call personalStats", "call updateAutoplay", "call updateAutoplay",
                "listen newleaderboardarray/leaderboardarray/leaderboardarray", "listen users/" + uid + "/games",
                "listen users/" + uid]
    }

    // How often the home screen's loads ran: each warms up the functions once.
    function homeLoadRuns() { return TestEnv.callNames().filter(n => n === "getTime").length }

    function makeRoot() {
        return createTemporaryObject(rootComponent, test, {
            width: test.width, height: test.height,
            gameVM: TestEnv.gameVM, leaderboardVM: TestEnv.leaderboardVM, gamesVM: TestEnv.gamesVM,
            statsVM: TestEnv.statsVM, ads: TestEnv.ads
        })
    }

    // The service's user and the one the account view model holds; `held` false with `serviceHasId`
    // leaves the listener's report still on its way.
    function arrange(held, serviceHasId) {
        if (held) {
            TestEnv.setUser(serviceHasId ? "u1" : "", true)
            tryVerify(() => AuthViewModel.hasUser && AuthViewModel.userUid === (serviceHasId ? "u1" : ""))
        } else if (serviceHasId) {
            TestEnv.setUser("u1", true)
        }
    }

    function noticeShown(root) {
        const notice = findChild(root, "deletionNotice")
        return notice !== null && notice.visible
    }

    function init() {
        // Let any sign-in still on its way land before the user is dropped.
        wait(0)
        // Fresh services without a user; the account view model hears of it.
        TestEnv.reset()
        TestEnv.setNoUser()
        tryVerify(() => !AuthViewModel.hasUser)
        AuthViewModel.isDeleted = false
        TestEnv.markAuth()
        mark()
    }

    function test_hostProblemLine_data() {
        return [
            { tag: "embedded host", host: "", problem: "", shown: false },
            { tag: "network host letting the player in", host: "game.example.org:7443", problem: "", shown: false },
            { tag: "host refusing connections", host: "game.example.org:7443", problem: "connection refused", shown: true },
            { tag: "host of an older protocol", host: "127.0.0.1:7443", problem: "this app needs a newer host", shown: true }
        ]
    }
    // While the sign-in fails, the placeholder says under the spinner where the host is, that the app
    // goes on trying, and why.
    function test_hostProblemLine(data) {
        const root = makeRoot()
        TestEnv.setHostStatus(data.host, true, data.problem)
        compare(root.gateState, "waiting")
        const line = findChild(root.shownBranch, "hostProblem")
        compare(line.visible, data.shown)
        if (!data.shown)
            return
        // The address is joined so that it never breaks across lines; it reads as it is.
        compare(line.children[0].text.replace(/\u2060/g, ""),
                "Cannot reach the game host at " + data.host + ". Trying again…")
        compare(findChild(root.shownBranch, "hostProblemReason").text, data.problem)
        TestEnv.setHostStatus(data.host, true, "")
        compare(line.visible, false)
    }

    function test_gate_data() {
        return [
            { tag: "no user", held: false, id: false, deleted: false, state: "waiting", signIn: true },
            { tag: "user restored, not yet reported", held: false, id: true, deleted: false, state: "waiting", signIn: false },
            { tag: "user held, service id empty", held: true, id: false, deleted: false, state: "waiting", signIn: false },
            { tag: "signed in", held: true, id: true, deleted: false, state: "signedIn", signIn: false },
            { tag: "deleted, no user", held: false, id: false, deleted: true, state: "deleted", signIn: false },
            { tag: "deleted, user restored", held: false, id: true, deleted: true, state: "deleted", signIn: false },
            { tag: "deleted, user held, id empty", held: true, id: false, deleted: true, state: "deleted", signIn: false },
            { tag: "deletion under way, still signed in", held: true, id: true, deleted: true, state: "signedIn", signIn: false }
        ]
    }

    function test_gate(data) {
        AuthViewModel.isDeleted = data.deleted
        arrange(data.held, data.id)
        TestEnv.markAuth()
        mark()
        const root = makeRoot()

        compare(root.gateState, data.state)
        compare(root.shownBranch.objectName, data.state === "signedIn" ? "tabs" : "placeholder")
        compare(noticeShown(root), data.state === "deleted")
        compare(TestEnv.authOperations().indexOf("signInAnonymously") >= 0, data.signIn)
        compare(initialLoads("u1"), data.state === "signedIn" ? expectedInitialLoads("u1") : [])
    }

    function test_firstLaunchSignsInOnceAndRunsTheInitialLoadsInOrder() {
        const root = makeRoot()
        compare(root.shownBranch.objectName, "placeholder")
        tryCompare(root, "gateState", "signedIn")

        const uid = AuthViewModel.userUid
        verify(uid.startsWith("anon-"))
        compare(initialLoads(uid), expectedInitialLoads(uid))
        compare(homeLoadRuns(), 1)
        compare(TestEnv.authOperations(), ["signInAnonymously", "reload"])
    }

    function test_signInToAnotherAccountReloadsThePlayer_data() {
        return [
            { tag: "another account", next: "u2", reloads: true },
            { tag: "same account again", next: "u1", reloads: false }
        ]
    }

    function test_signInToAnotherAccountReloadsThePlayer(data) {
        TestEnv.setUser("u1", true)
        tryVerify(() => AuthViewModel.userUid === "u1")
        const root = makeRoot()
        tryCompare(root, "gateState", "signedIn")
        mark()
        // Linked to an e-mail (the same id, a changed user) or signed in as someone else.
        TestEnv.setUser(data.next, false)
        tryVerify(() => !AuthViewModel.userIsAnonymous)
        compare(root.shownBranch.objectName, "tabs")
        if (data.reloads)
            compare(initialLoads(data.next), expectedInitialLoads(data.next))
        else
            compare(initialLoads(data.next).filter(l => !l.startsWith("listen")), [])
    }

    function test_signOutContinuesWithAFreshAnonymousAccount() {
        TestEnv.setUser("u1", false)
        tryVerify(() => AuthViewModel.userUid === "u1")
        const root = makeRoot()
        compare(initialLoads("u1"), expectedInitialLoads("u1"))
        mark()

        AuthViewModel.signOut()
        tryVerify(() => AuthViewModel.userUid !== "u1" && AuthViewModel.userUid !== "")
        compare(root.gateState, "signedIn")
        compare(TestEnv.authOperations().filter(op => op !== "reload"), ["signOut", "signInAnonymously"])
        compare(initialLoads(AuthViewModel.userUid), expectedInitialLoads(AuthViewModel.userUid))
    }

    function test_heldUserGoneWhileWaitingSignsIn() {
        arrange(true, false)
        const root = makeRoot()
        compare(TestEnv.authOperations(), [])

        TestEnv.setNoUser()
        tryCompare(root, "gateState", "signedIn")
        compare(TestEnv.authOperations().filter(op => op !== "reload"), ["signInAnonymously"])
    }

    function test_deletionNoticeWaitsFiveSeconds() {
        AuthViewModel.isDeleted = true
        const root = makeRoot()
        verify(noticeShown(root))

        TestEnv.advance(4999)
        compare(TestEnv.authOperations(), [])
        verify(AuthViewModel.isDeleted)

        TestEnv.advance(1)
        compare(TestEnv.authOperations(), ["signInAnonymously"])
        verify(!AuthViewModel.isDeleted)
        tryCompare(root, "gateState", "signedIn")
        compare(initialLoads(AuthViewModel.userUid), expectedInitialLoads(AuthViewModel.userUid))
    }

    function test_deletionNoticeGoneEarlyFinishesAtOnce() {
        AuthViewModel.isDeleted = true
        const root = makeRoot()
        TestEnv.advance(2000)
        const requestsBefore = TestEnv.logCount("signing in anon!!!!")

        // Someone signs in while the notice shows: it goes, and the task's two steps run now.
        TestEnv.setUser("u2", false)
        tryCompare(root, "gateState", "signedIn")
        tryVerify(() => !AuthViewModel.isDeleted)
        compare(TestEnv.logCount("signing in anon!!!!"), requestsBefore + 1)

        TestEnv.advance(5000)
        compare(TestEnv.logCount("signing in anon!!!!"), requestsBefore + 1)
        compare(TestEnv.authOperations(), ["reload"])
    }

    function test_tabs_data() {
        return [
            { tag: "anonymous", anonymous: true },
            { tag: "signed up", anonymous: false }
        ]
    }

    function test_tabs(data) {
        TestEnv.setUser("u7", data.anonymous)
        TestEnv.setDocument("users/u7", { uid: "u7", username: "ann", country: "de", autoplay: true })
        tryVerify(() => AuthViewModel.userUid === "u7")
        const root = makeRoot()
        tryVerify(() => TestEnv.gameVM.model.user.username === "ann")
        const tabs = root.shownBranch
        compare(tabs.currentIndex, 0)

        const titles = ["Play", "Leaderboard", "Profile"]
        const symbols = ["square.grid.2x2", "chart.bar", "person.crop.circle"]
        for (let i = 0; i < 3; ++i) {
            const button = findChild(root, "tabButton" + titles[i])
            verify(button, titles[i])
            compare(button.tint, i === 0 ? Theme.purpleAccent : Theme.systemGray)
            compare(tabs.symbols[i], symbols[i])
        }
        compare(findChild(root, "playTab").tint, "#ffffff")

        compare(tabs.leaderboardScreen.navigationTitle, "March Leaderboard")
        const profile = tabs.profileScreen
        compare(profile.navigationTitle, "Profile")
        compare(profile.isAnon, data.anonymous)
        compare(profile.userUid, "u7")
        compare(profile.username, "ann")
        compare(profile.country, "de")
        compare(profile.type, data.anonymous ? "Anonymous" : "Signed In")
        compare(profile.goToSettings, false)
        compare(profile.isShowingHelp, false)
    }

    function test_returningToPlayTabReloadsTheHomeScreen() {
        TestEnv.setUser("u1", true)
        tryVerify(() => AuthViewModel.userUid === "u1")
        const root = makeRoot()
        compare(homeLoadRuns(), 1)
        waitForRendering(root)

        mouseClick(findChild(root, "tabButtonLeaderboard"))
        compare(root.shownBranch.currentIndex, 1)
        compare(findChild(root, "tabButtonLeaderboard").tint, Theme.purpleAccent)
        compare(homeLoadRuns(), 1)

        mouseClick(findChild(root, "tabButtonPlay"))
        compare(homeLoadRuns(), 2)
        compare(initialLoads("u1"), expectedInitialLoads("u1"), "the initial loads ran once")
    }
}
