import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "LeaderboardView"
    when: windowShown
    visible: true
    width: 390
    height: 844

    StatsStore { id: docs }

    readonly property var players: [
        { uid: "u1", username: "ann", country: "Germany", rating: 0.51296, premium: true },
        { uid: "u2", username: "bob", country: "France", rating: 0.5129, premium: false },
        { uid: "u3", username: "cy", country: "", rating: 0, premium: false },
        { uid: "u4", username: "dee", country: "Japan", rating: -0.0123, premium: false }
    ]

    Component {
        id: stackComponent
        NavigationStack {
            animated: false
            initialItem: LeaderboardView {
                leaderboardVM: TestEnv.leaderboardVM
                gameVM: TestEnv.gameVM
                gamesVM: TestEnv.gamesVM
                statsVM: TestEnv.statsVM
                ads: TestEnv.ads
            }
        }
    }

    function makeScreen(ownUid) {
        TestEnv.setUser(ownUid, true)
        tryVerify(() => AuthViewModel.userUid === ownUid)
        docs.setLeaderboard(players, 3)
        TestEnv.leaderboardVM.listenLeaderboard(ownUid)
        const stack = createTemporaryObject(stackComponent, test, { width: test.width, height: test.height })
        tryVerify(() => rows(stack.currentItem).length === players.length)
        waitForRendering(stack)
        return stack
    }

    // In the order of the list: a repeater puts its rows among its parent's children in order.
    function rows(screen) {
        const found = []
        const stack = [screen]
        while (stack.length > 0) {
            const item = stack.pop()
            if (item.objectName === "leaderboardRow")
                found.push(item)
            for (let i = item.children.length - 1; i >= 0; --i)
                stack.push(item.children[i])
        }
        return found
    }

    function test_rows_data() {
        return [
            { tag: "own row first", own: "u1", marked: [true, false, false, false] },
            { tag: "own row in the middle", own: "u3", marked: [false, false, true, false] },
            { tag: "not ranked", own: "u9", marked: [false, false, false, false] }
        ]
    }

    function test_rows(data) {
        const stack = makeScreen(data.own)
        const shown = rows(stack.currentItem)
        compare(shown.map(r => findChild(r, "place").text), ["1", "2", "3", "4"])
        compare(shown.map(r => findChild(r, "username").text), ["ann", "bob", "cy", "dee"])
        compare(shown.map(r => findChild(r, "rating").text), ["513", "512", "0", "-12"])
        compare(shown.map(r => r.contentItem.marked), data.marked)
    }

    function test_texts() {
        const stack = makeScreen("u1")
        const screen = stack.currentItem
        verify(screen.navigationTitle.endsWith(" Leaderboard"))
        verify(screen.navigationTitle.length > " Leaderboard".length)
        compare(findChild(screen, "updatedText").text, "Updated 3 minutes ago")
        verify(findChild(screen, "inviteButton").visible)
        compare(findChild(screen, "inviteButton").height, 40)
    }

    function test_rowOpensProfile_data() {
        return [
            { tag: "premium player", index: 0, type: "true" },
            { tag: "player without country", index: 2, type: "false" }
        ]
    }

    function test_rowOpensProfile(data) {
        const stack = makeScreen("u1")
        mouseClick(rows(stack.currentItem)[data.index])
        tryCompare(stack, "depth", 2)
        const profile = stack.currentItem
        const entry = players[data.index]
        compare(profile.userUid, entry.uid)
        compare(profile.username, entry.username)
        compare(profile.countryCode, entry.country)
        compare(profile.country, entry.country)
        compare(profile.type, data.type)
        compare(profile.isAnon, true)
        compare(profile.goToSettings, false)
        // Another player's profile takes that player's name as its title when it shows.
        compare(profile.profileTitle, entry.uid === "u1" ? "Profile" : entry.username)
        compare(profile.isShowingHelp, false)
        verify(profile.statsVM === TestEnv.statsVM)
        stack.pop()
        compare(stack.depth, 1)
    }

    function test_pastLeaderboardsOpensTheBrowser() {
        const stack = makeScreen("u1")
        docs.mark()
        mouseClick(findChild(stack.currentItem, "pastLeaderboardsLink"))
        compare(TestEnv.openedLinks().slice(-1), [Browser.pastLeaderboardsLink])
    }

    function test_refreshListensForTheSignedInPlayer() {
        const stack = makeScreen("u2")
        TestEnv.leaderboardVM.listenLeaderboard("u4")
        tryCompare(TestEnv.leaderboardVM, "yourIndex", 3)
        stack.currentItem.refresh()
        tryCompare(TestEnv.leaderboardVM, "yourIndex", 1)
        compare(rows(stack.currentItem).length, players.length)
    }
}
