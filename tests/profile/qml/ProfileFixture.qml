import QtQuick
import QtTest
import Lexaro
import ProfileTest

// Shared set-up of the profile tests: fresh view models over an empty store, a signed-in player
// "u1", and screens hosted in a navigation stack as the tabs host them.
TestCase {
    id: fixture
    when: windowShown
    visible: true
    width: 390
    height: 844

    Component {
        id: stackComponent
        NavigationStack {
            animated: false
            anchors.fill: parent
        }
    }
    Component { id: profileComponent; Profile {} }
    Component { id: historyComponent; PastGames {} }

    function signIn(uid, anonymous) {
        ProfileTest.setUser(uid, anonymous)
        tryVerify(() => AuthViewModel.hasUser && AuthViewModel.userUid === uid)
    }

    function resetWorld() {
        ProfileTest.reset()
        signIn("u1", true)
        ProfileTest.mark()
    }

    function viewModels() {
        return { gameVM: ProfileTest.gameVM, gamesVM: ProfileTest.gamesVM, leaderboardVM: ProfileTest.leaderboardVM,
                 statsVM: ProfileTest.statsVM, ads: ProfileTest.ads }
    }

    // A navigation stack showing `component` built with `properties`.
    function showInStack(component, properties) {
        const stack = createTemporaryObject(stackComponent, fixture)
        const page = stack.push(component, properties)
        verify(page !== null, "the page builds with its arguments")
        tryVerify(() => page.visible && page.width > 0)
        return stack
    }

    // A profile as the callers build it, for `uid`.
    function showProfile(uid, username, country, isAnon) {
        const vms = viewModels()
        return showInStack(profileComponent, {
            gamesVM: vms.gamesVM, isAnon: isAnon, gameVM: vms.gameVM, leaderboardVM: vms.leaderboardVM,
            goToSettings: false, userUid: uid, username: username, countryCode: country, type: "false",
            statsVM: vms.statsVM, country: country, ads: vms.ads, profileTitle: "Profile", isShowingHelp: false
        })
    }

    function showHistory(uid, gamesShown) {
        const vms = viewModels()
        return showInStack(historyComponent, {
            pastGamesVM: vms.gamesVM, gameVM: vms.gameVM, leaderboardVM: vms.leaderboardVM, userUid: uid,
            statsVM: vms.statsVM, gamesShown: gamesShown, ads: vms.ads
        })
    }

    // Scrolls every Flickable above `item` so that it is in view, as a player would, then taps it.
    function tap(item) {
        verify(item !== null)
        for (let p = item.parent; p; p = p.parent) {
            if (p.contentItem !== undefined && p.contentY !== undefined && p.flickableDirection !== undefined) {
                const at = item.mapToItem(p.contentItem, 0, 0)
                p.contentX = Math.max(0, Math.min(at.x, p.contentWidth - p.width))
                p.contentY = Math.max(0, Math.min(at.y, p.contentHeight - p.height))
            }
        }
        waitForRendering(item)
        mouseClick(item)
    }

    function count(list, value) {
        return list.filter(v => v === value).length
    }
}
