import QtQuick
import QtTest
import Lexaro
import HomeTest

TestCase {
    id: test
    name: "ContentView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    readonly property var initialLoads: ["leaderboardVM.listenLeaderboard", "gamesVM.getGames",
        "statsVM.loadRatingHistory", "statsVM.loadPersonalStats", "statsVM.loadUniqueWords",
        "statsVM.refreshPersonalStats", "gameVM.initAutoplay", "statsVM.loadStatsSummary",
        "gameVM.listenTimeWatchedAd"]
    readonly property var homeLoads: ["gameVM.warmUpFunctions", "gameVM.getUserData", "gameVM.listenLatestGame",
        "gamesVM.listenShowAds", "ads.loadRewardedAd", "gamesVM.listenAnnouncements"]

    property var fakes: null

    Component { id: standInsComponent; StandIns {} }
    Component { id: rootComponent; ContentView {} }

    function expectedInitialLoads(uid) {
        return ["leaderboardVM.listenLeaderboard(" + uid + ")", "gamesVM.getGames()",
                "statsVM.loadRatingHistory(" + uid + ")", "statsVM.loadPersonalStats(" + uid + ")",
                "statsVM.loadUniqueWords(" + uid + ")", "statsVM.refreshPersonalStats(" + uid + ")",
                "gameVM.initAutoplay()", "statsVM.loadStatsSummary(" + uid + ")",
                "gameVM.listenTimeWatchedAd(" + uid + ")"]
    }

    function makeRoot() {
        return createTemporaryObject(rootComponent, test, {
            width: test.width, height: test.height,
            gameVM: fakes.gameVM, leaderboardVM: fakes.leaderboardVM, gamesVM: fakes.gamesVM,
            statsVM: fakes.statsVM, ads: fakes.ads
        })
    }

    // The service's user and the one the account view model holds; `held` false with `serviceHasId`
    // leaves the listener's report still on its way.
    function arrange(held, serviceHasId) {
        if (held) {
            HomeTest.setUser(serviceHasId ? "u1" : "", true)
            tryVerify(() => AuthViewModel.hasUser && AuthViewModel.userUid === (serviceHasId ? "u1" : ""))
        } else if (serviceHasId) {
            HomeTest.setUser("u1", true)
        }
    }

    function noticeShown(root) {
        const notice = findChild(root, "deletionNotice")
        return notice !== null && notice.visible
    }

    function initTestCase() {
        AuthViewModel.listenAuthState()
    }

    function init() {
        // Let any sign-in still on its way land before the user is dropped.
        wait(0)
        HomeTest.failAnonymousSignIn(false)
        HomeTest.setNoUser()
        tryVerify(() => !AuthViewModel.hasUser)
        AuthViewModel.isDeleted = false
        HomeTest.markAuth()
        // Kept until the test case ends, so that no screen outlives the objects it reads.
        fakes = standInsComponent.createObject(test)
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
        HomeTest.markAuth()
        const root = makeRoot()

        compare(root.gateState, data.state)
        compare(root.shownBranch.objectName, data.state === "signedIn" ? "tabs" : "placeholder")
        compare(noticeShown(root), data.state === "deleted")
        compare(HomeTest.authOperations().indexOf("signInAnonymously") >= 0, data.signIn)
        compare(fakes.callsTo(initialLoads).length, data.state === "signedIn" ? 9 : 0)
    }

    function test_firstLaunchSignsInOnceAndRunsTheInitialLoadsInOrder() {
        const root = makeRoot()
        compare(root.shownBranch.objectName, "placeholder")
        tryCompare(root, "gateState", "signedIn")

        const uid = AuthViewModel.userUid
        verify(uid.startsWith("anon-"))
        compare(fakes.callsTo(initialLoads), expectedInitialLoads(uid))
        compare(fakes.callsTo(homeLoads), homeLoads.map(n => n + "()"))
        compare(HomeTest.authOperations(), ["signInAnonymously", "reload"])
    }

    function test_signInToAnotherAccountReloadsThePlayer_data() {
        return [
            { tag: "another account", next: "u2", reloads: true },
            { tag: "same account again", next: "u1", reloads: false }
        ]
    }

    function test_signInToAnotherAccountReloadsThePlayer(data) {
        HomeTest.setUser("u1", true)
        const root = makeRoot()
        tryCompare(root, "gateState", "signedIn")
        const watched = initialLoads.concat(["gameVM.getUserData"])
        const before = fakes.callsTo(watched).length
        // Linked to an e-mail (the same id, a changed user) or signed in as someone else.
        HomeTest.setUser(data.next, false)
        tryVerify(() => !AuthViewModel.userIsAnonymous)
        compare(root.shownBranch.objectName, "tabs")
        compare(fakes.callsTo(watched).slice(before),
                data.reloads ? expectedInitialLoads(data.next).concat(["gameVM.getUserData()"]) : [])
    }

    function test_signOutContinuesWithAFreshAnonymousAccount() {
        HomeTest.setUser("u1", false)
        tryVerify(() => AuthViewModel.userUid === "u1")
        const root = makeRoot()
        compare(fakes.callsTo(initialLoads), expectedInitialLoads("u1"))
        fakes.calls = []

        AuthViewModel.signOut()
        tryVerify(() => AuthViewModel.userUid !== "u1" && AuthViewModel.userUid !== "")
        compare(root.gateState, "signedIn")
        compare(HomeTest.authOperations().filter(op => op !== "reload"), ["signOut", "signInAnonymously"])
        compare(fakes.callsTo(initialLoads), expectedInitialLoads(AuthViewModel.userUid))
    }

    function test_heldUserGoneWhileWaitingSignsIn() {
        arrange(true, false)
        const root = makeRoot()
        compare(HomeTest.authOperations(), [])

        HomeTest.setNoUser()
        tryCompare(root, "gateState", "signedIn")
        compare(HomeTest.authOperations().filter(op => op !== "reload"), ["signInAnonymously"])
    }

    function test_deletionNoticeWaitsFiveSeconds() {
        AuthViewModel.isDeleted = true
        const root = makeRoot()
        verify(noticeShown(root))

        HomeTest.advance(4999)
        compare(HomeTest.authOperations(), [])
        verify(AuthViewModel.isDeleted)

        HomeTest.advance(1)
        compare(HomeTest.authOperations(), ["signInAnonymously"])
        verify(!AuthViewModel.isDeleted)
        tryCompare(root, "gateState", "signedIn")
        compare(fakes.callsTo(initialLoads).length, 9)
    }

    function test_deletionNoticeGoneEarlyFinishesAtOnce() {
        AuthViewModel.isDeleted = true
        const root = makeRoot()
        HomeTest.advance(2000)
        const requestsBefore = HomeTest.logCount("signing in anon!!!!")

        // Someone signs in while the notice shows: it goes, and the task's two steps run now.
        HomeTest.setUser("u2", false)
        tryCompare(root, "gateState", "signedIn")
        tryVerify(() => !AuthViewModel.isDeleted)
        compare(HomeTest.logCount("signing in anon!!!!"), requestsBefore + 1)

        HomeTest.advance(5000)
        compare(HomeTest.logCount("signing in anon!!!!"), requestsBefore + 1)
        compare(HomeTest.authOperations(), ["reload"])
    }

    function test_tabs_data() {
        return [
            { tag: "anonymous", anonymous: true },
            { tag: "signed up", anonymous: false }
        ]
    }

    function test_tabs(data) {
        HomeTest.setUser("u7", data.anonymous)
        tryVerify(() => AuthViewModel.userUid === "u7")
        const root = makeRoot()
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
        compare(profile.type, "Anonymous")
        compare(profile.goToSettings, false)
        compare(profile.isShowingHelp, false)
    }

    function test_returningToPlayTabReloadsTheHomeScreen() {
        HomeTest.setUser("u1", true)
        tryVerify(() => AuthViewModel.userUid === "u1")
        const root = makeRoot()
        compare(fakes.callsTo(homeLoads).length, 6)
        waitForRendering(root)

        mouseClick(findChild(root, "tabButtonLeaderboard"))
        compare(root.shownBranch.currentIndex, 1)
        compare(findChild(root, "tabButtonLeaderboard").tint, Theme.purpleAccent)
        compare(fakes.callsTo(homeLoads).length, 6)

        mouseClick(findChild(root, "tabButtonPlay"))
        compare(fakes.callsTo(homeLoads).slice(6), homeLoads.map(n => n + "()"))
        compare(fakes.callsTo(initialLoads).length, 9)
    }
}
