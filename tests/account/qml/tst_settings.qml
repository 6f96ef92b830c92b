import QtQuick
import QtTest
import Lexaro
import AccountTest

TestCase {
    id: test
    name: "Settings"
    when: windowShown
    visible: true
    width: 390
    height: 1100

    property ScreenHost host: null

    Component { id: hostComponent; ScreenHost { } }

    // Taps land only once the pushed screen is laid out.
    function ready(screen) {
        waitForRendering(screen)
        return screen
    }
    Component { id: settingsComponent; Settings { } }

    function makeScreen(anonymous, email, verified, extra) {
        AccountTest.reset("u1", email, anonymous, verified, "ann")
        tryVerify(() => AccountTest.gameVM.model.user.username === "ann")
        Haptics.clear()
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
        return ready(host.show(settingsComponent, Object.assign({
            autoJoin: true, timeOfAlert: 0.5, emailSent: "false", userUid: "u1", isAnon: anonymous }, extra || {})))
    }

    function shown(screen, name) {
        const item = findChild(screen, name)
        return item !== null && item.visible
    }

    function test_rowsFollowTheAccount_data() {
        return [
            { tag: "anonymous", anonymous: true, email: "" },
            { tag: "e-mail account", anonymous: false, email: "ann@example.com", emailText: "Email: ann@example.com" },
            { tag: "account without an address", anonymous: false, email: "", emailText: "Email: None" }
        ]
    }

    function test_rowsFollowTheAccount(data) {
        const screen = makeScreen(data.anonymous, data.email, false)
        compare(host.currentTitle, "Settings")
        for (const row of ["emailRow", "changePasswordRow", "deleteAccountRow", "signOutSection"])
            compare(shown(screen, row), !data.anonymous, row)
        verify(shown(screen, "usernameRow") && shown(screen, "flagRow") && shown(screen, "howToPlayRow"))
        compare(findChild(screen, "rowUsername").text, "ann")
        compare(findChild(screen, "contactText").text,
                "Please send us an email as support@lexaro.example if you have any questions.")
        if (data.emailText)
            tryCompare(findChild(screen, "emailText"), "text", data.emailText)
        // The appearance: the auto-join warm-up and a fresh look at the verified flag.
        compare(AccountTest.functionCalls(), ["updateAutoplay", "updateAutoplay"])
        verify(AccountTest.authCalls().indexOf("reload") >= 0)
    }

    function test_verificationControl_data() {
        return [
            { tag: "verified, whatever was sent", verified: true, sent: "true", shows: "Verified" },
            { tag: "not asked", verified: false, sent: "false", shows: "verifyButton" },
            { tag: "asked", verified: false, sent: "pending", shows: "spinner" },
            { tag: "sent", verified: false, sent: "true", shows: "Email sent" },
            { tag: "tapped and sent", verified: false, sent: "false", tap: true, shows: "Email sent" },
            { tag: "tapped and refused", verified: false, sent: "false", tap: true, refused: true, shows: "verifyButton" }
        ]
    }

    function test_verificationControl(data) {
        const screen = makeScreen(false, "ann@example.com", data.verified, { emailSent: data.sent })
        if (data.refused)
            AccountTest.failAuth("sendEmailVerification", 17010)
        const control = findChild(screen, "verificationControl")
        tryCompare(AuthViewModel, "emailIsVerified", data.verified)
        if (data.tap) {
            mouseClick(control.item)
            compare(screen.emailSent, "pending")
            tryVerify(() => screen.emailSent !== "pending")
            verify(AccountTest.authCalls().indexOf("sendEmailVerification") >= 0)
            compare(AccountTest.logLines().indexOf("Error 17010") >= 0, data.refused === true)
        }
        const item = control.item
        if (data.shows === "verifyButton")
            compare(item.objectName, "verifyButton")
        else if (data.shows === "spinner")
            verify(item.toString().indexOf("Spinner") >= 0)
        else
            compare(item.text, data.shows)
    }

    function test_stepper_data() {
        return [
            { tag: "up a tenth", start: 0.2, button: "incrementButton", value: 0.3, stepped: true,
              label: "Duration of alerts: 0.3s" },
            { tag: "down to a whole second", start: 1.1, button: "decrementButton", value: 1.0, stepped: true,
              label: "Duration of alerts: 1s" },
            { tag: "not below 0.1", start: 0.1, button: "decrementButton", value: 0.1, stepped: false,
              label: "Duration of alerts: 0.1s" },
            { tag: "not above 2.0", start: 2.0, button: "incrementButton", value: 2.0, stepped: false,
              label: "Duration of alerts: 2s" }
        ]
    }

    function test_stepper(data) {
        const screen = makeScreen(true, "", false, { timeOfAlert: data.start })
        mouseClick(findChild(screen, data.button))
        // Exactly one decimal: never 0.30000000000000004.
        verify(screen.timeOfAlert === data.value, String(screen.timeOfAlert))
        compare(Haptics.impacts, data.stepped ? ["light"] : [])
        if (data.stepped) {
            verify(AccountTest.preference("timeOfAlert") === data.value)
            verify(AccountTest.gameVM.model.user.timeOfAlert === data.value)
        }
        compare(findChild(screen, "alertRow").text, data.label)
    }

    function test_autoJoinSwitch() {
        const screen = makeScreen(true, "", false)
        mouseClick(findChild(screen, "autoJoinSwitch"))
        compare(screen.autoJoin, false)
        compare(AccountTest.gameVM.model.user.autoJoin, false)
        compare(AccountTest.functionData(2), { autoPlayChange: false })
    }

    function test_signOut() {
        const screen = makeScreen(false, "ann@example.com", false)
        mouseClick(findChild(screen, "signOutRow"))
        verify(AccountTest.authCalls().indexOf("signOut") >= 0)
    }

    function test_rowsOpenTheirPages_data() {
        return [
            { tag: "how to play", row: "howToPlayRow", page: "HowToPlay" },
            { tag: "username", row: "usernameRow", page: "ChangeUsername" },
            { tag: "flag", row: "flagRow", page: "ChooseFlag" },
            { tag: "password", row: "changePasswordRow", page: "ChangePassword" },
            { tag: "log out and delete", row: "deleteAccountRow", page: "LogOutStruct2" }
        ]
    }

    function test_rowsOpenTheirPages(data) {
        const screen = makeScreen(false, "ann@example.com", false)
        mouseClick(findChild(screen, data.row))
        tryCompare(host, "depth", 2)
        verify(host.currentItem.toString().startsWith(data.page + "_"), host.currentItem.toString())
        if (data.page === "ChangeUsername")
            compare(host.currentItem.username, "ann")
        if (data.page === "ChangePassword")
            compare(host.currentItem.badEmail, false)
    }
}
