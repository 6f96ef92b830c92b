import QtQuick
import QtTest
import Lexaro
import AccountTest

TestCase {
    id: test
    name: "ChangeUsername"
    when: windowShown
    visible: true
    width: 390
    height: 844

    property ScreenHost host: null

    Component { id: hostComponent; ScreenHost { } }

    // Taps land only once the pushed screen is laid out.
    function ready(screen) {
        waitForRendering(screen)
        return screen
    }
    Component { id: screenComponent; ChangeUsername { } }

    function init() {
        AccountTest.reset("u1", "ann@example.com", false, false, "ann")
        Haptics.clear()
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
    }

    function message(screen) {
        for (const name of ["unavailableMessage", "changedMessage", "errorMessage"]) {
            const item = findChild(screen, name)
            if (item.visible)
                return item.text
        }
        return ""
    }

    function test_change_data() {
        return [
            { tag: "available and changed", resp: "available", shows: "Username changed", renamed: true,
              impacts: ["light", "heavy"] },
            { tag: "taken", resp: "taken", shows: "Username is not available", renamed: false, impacts: ["light"] },
            { tag: "check fails", checkFails: true, shows: "Username is not available", renamed: false,
              impacts: ["light"] },
            { tag: "taken by another between check and change", resp: "available", renameFails: true,
              shows: "Error", renamed: true, impacts: ["light"] }
        ]
    }

    function test_change(data) {
        if (data.checkFails)
            AccountTest.fail("checkUsernameApp", 14)
        else
            AccountTest.answer("checkUsernameApp", { resp: data.resp })
        if (data.renameFails)
            AccountTest.fail("updateUsername", 6)
        else
            AccountTest.answer("updateUsername", {})
        const screen = ready(host.show(screenComponent, { username: "ann" }, ["gameVM"]))
        screen.username = "Zed"
        mouseClick(findChild(screen, "changeUsernameButton"))
        compare(screen.shouldAnimate, true)
        tryCompare(screen, "shouldAnimate", false)
        compare(message(screen), data.shows)
        compare(Haptics.impacts, data.impacts)
        compare(AccountTest.functionCalls(), data.renamed ? ["checkUsernameApp", "updateUsername"] : ["checkUsernameApp"])
        compare(AccountTest.functionData(0), { username: "Zed" })
        // The player's record, not this screen, brings the new name.
        compare(AccountTest.gameVM.model.user.username, "ann")
        // The next tap clears the message first.
        AccountTest.hold("checkUsernameApp")
        mouseClick(findChild(screen, "changeUsernameButton"))
        compare(message(screen), "")
        verify(AccountTest.completePending("checkUsernameApp", { resp: "taken" }))
        tryCompare(screen, "shouldAnimate", false)
    }

    function test_nameEditedDuringTheCheckIsTheOneTaken() {
        AccountTest.hold("checkUsernameApp")
        AccountTest.answer("updateUsername", {})
        const screen = ready(host.show(screenComponent, { username: "ann" }, ["gameVM"]))
        screen.username = ""
        mouseClick(findChild(screen, "changeUsernameButton"))
        screen.username = "Bea"
        verify(AccountTest.completePending("checkUsernameApp", { resp: "available" }))
        tryCompare(screen, "usernameSuccess", true)
        compare(AccountTest.functionData(0), { username: "" })
        compare(AccountTest.functionData(1), { username: "Bea" })
    }

    function test_proposedName() {
        AccountTest.answer("getRandomUsername", { username: "Quiet Otter" })
        const screen = ready(host.show(screenComponent, { username: "ann" }, ["gameVM"]))
        mouseClick(findChild(screen, "randomUsernameButton"))
        compare(screen.shouldAnimateUsername, true)
        tryCompare(screen, "username", "Quiet Otter")
        compare(screen.shouldAnimateUsername, false)
        compare(Haptics.impacts, ["light"])
        compare(AccountTest.functionCalls(), ["getRandomUsername"])
    }
}
