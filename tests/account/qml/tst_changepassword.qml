import QtQuick
import QtTest
import Lexaro
import AccountTest

TestCase {
    id: test
    name: "ChangePassword"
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
    Component { id: screenComponent; ChangePassword { } }

    function init() {
        AccountTest.reset("u1", "ann@example.com", false, false, "ann")
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
    }

    function test_resetMail_data() {
        return [
            { tag: "sent", email: "ann@example.com", ok: true },
            { tag: "refused", email: "not an address", ok: false },
            { tag: "empty address refused", email: "", ok: false }
        ]
    }

    function test_resetMail(data) {
        if (!data.ok)
            AccountTest.failAuth("sendPasswordReset", 17008)
        const screen = ready(host.show(screenComponent, { badEmail: true }, ["gamesVM", "gameVM"]))
        compare(findChild(screen, "badEmailMessage").visible, true)
        screen.email = data.email
        mouseClick(findChild(screen, "resetButton"))
        compare(screen.shouldAnimate, true)
        compare(screen.badEmail, false)
        // The busy button sends nothing more.
        mouseClick(findChild(screen, "resetButton"))
        tryCompare(screen, "shouldAnimate", false)
        compare(AccountTest.authCalls(), [data.email === "" ? "sendPasswordReset" : "sendPasswordReset " + data.email])
        compare(findChild(screen, "badEmailMessage").visible, !data.ok)
        compare(screen.email, data.ok ? "" : data.email)
        const alert = findChild(screen, "resetSentAlert")
        tryCompare(alert, "opened", data.ok)
        if (data.ok) {
            compare(alert.title, "Reset Password Email Sent")
            mouseClick(findChild(alert, "alertButton"))
            tryCompare(screen, "showingAlert", false)
        }
    }
}
