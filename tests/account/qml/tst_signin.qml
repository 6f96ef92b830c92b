import QtQuick
import QtTest
import Lexaro
import LexaroTest

// The sign-in screen, and what it shares with the sign-up screen: the reset mail and the red line
// under the e-mail and password fields.
TestCase {
    id: test
    name: "SignIn"
    when: windowShown
    visible: true
    width: 390
    height: 844

    property ScreenHost host: null

    Fixture { id: fixture }
    Component { id: hostComponent; ScreenHost { } }

    // Taps land only once the pushed screen is laid out.
    function ready(screen) {
        waitForRendering(screen)
        return screen
    }
    Component { id: signInComponent; SignIn { } }
    Component { id: signUpComponent; SignUp { } }

    function init() {
        fixture.reset("u1", "", true, false, "ann")
    }

    function makeScreen(kind) {
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
        return kind === "SignUp" ? ready(host.show(signUpComponent, { username: "ann" })) : ready(host.show(signInComponent))
    }

    function line(screen) {
        const item = findChild(screen, "credentialsMessage")
        return item.visible ? item.text : ""
    }

    function test_signIn_data() {
        return [
            { tag: "wrong password", error: 17009, shown: "Email or password incorrect", busy: false },
            { tag: "malformed address", error: 17008, shown: "Email or password incorrect", busy: false },
            { tag: "disabled", error: 17005, shown: "Email or password incorrect", busy: false },
            { tag: "no such account", error: 17011, shown: "Email or password incorrect", busy: false },
            { tag: "signed in", shown: "", busy: true }
        ]
    }

    function test_signIn(data) {
        if (data.error)
            TestEnv.failAuth("signIn", data.error)
        const screen = makeScreen("SignIn")
        screen.email = "ann@example.com"
        screen.password = "secret1"
        mouseClick(findChild(screen, "signInButton"))
        compare(screen.shouldAnimate, true)
        const statuses = ["good", "bad", "disabled", "email", "password"]
        tryVerify(() => TestEnv.log().some(l => statuses.indexOf(l) >= 0))
        compare(line(screen), data.shown)
        compare(screen.shouldAnimate, data.busy)
        compare(fixture.authCalls()[0], "signIn ann@example.com")
        verify(fixture.passwordsSent("secret1"))
        // Empty fields or not, the screen itself checks nothing; the fields keep their text.
        compare(findChild(screen, "emailField").text, "ann@example.com")
    }

    function test_forgotPassword_data() {
        const rows = []
        for (const kind of ["SignUp", "SignIn"]) {
            rows.push({ tag: kind + ": sent", kind: kind, email: "ann@example.com", ok: true, press: "click" })
            rows.push({ tag: kind + ": sent, Return", kind: kind, email: "ann@example.com", ok: true,
                        press: Qt.Key_Return })
            rows.push({ tag: kind + ": sent, Enter", kind: kind, email: "ann@example.com", ok: true,
                        press: Qt.Key_Enter })
            rows.push({ tag: kind + ": refused, empty address", kind: kind, email: "", ok: false })
        }
        return rows
    }

    function test_forgotPassword(data) {
        if (!data.ok)
            TestEnv.failAuth("sendPasswordReset", 17008)
        const screen = makeScreen(data.kind)
        screen.email = data.email
        screen.isPasswordCorrect = false
        mouseClick(findChild(screen, "forgotPasswordButton"))
        tryVerify(() => screen.showingAlert || !screen.passwordResetFilled)
        compare(fixture.authCalls(), [data.email === "" ? "sendPasswordReset" : "sendPasswordReset " + data.email])
        compare(screen.isPasswordCorrect, true)
        compare(screen.showingAlert, data.ok)
        compare(line(screen), data.ok ? "" : "Please enter your email address above to reset your password")
        const alert = findChild(screen, "resetSentAlert")
        tryCompare(alert, "opened", data.ok)
        if (data.ok) {
            compare(alert.title, data.kind === "SignUp" ? "Reset Pssword Sent" : "Reset Password Sent")
            // The alert's one button is its default: Return and Enter press it.
            if (data.press === "click")
                mouseClick(findChild(alert, "alertButton"))
            else
                keyClick(data.press)
            tryCompare(screen, "showingAlert", false)
        } else {
            verify(TestEnv.log().indexOf("Error 17008") >= 0)
        }
    }

    // A success after a failure shows the alert and leaves the hint, unless a field was edited.
    function test_resetHintStaysUntilAnEdit() {
        TestEnv.failAuth("sendPasswordReset", 17011)
        const screen = makeScreen("SignIn")
        mouseClick(findChild(screen, "forgotPasswordButton"))
        tryCompare(screen, "passwordResetFilled", false)
        TestEnv.clearAuth("sendPasswordReset")
        mouseClick(findChild(screen, "forgotPasswordButton"))
        tryCompare(screen, "showingAlert", true)
        compare(line(screen), "Please enter your email address above to reset your password")
        screen.email = "a"
        compare(line(screen), "")
    }

    function test_editsClearTheCredentialLines_data() {
        const rows = []
        for (const kind of ["SignUp", "SignIn"])
            for (const field of kind === "SignUp" ? ["email", "password", "username"] : ["email", "password"])
                rows.push({ tag: kind + ": " + field, kind: kind, field: field })
        return rows
    }

    function test_editsClearTheCredentialLines(data) {
        const screen = makeScreen(data.kind)
        screen.isPasswordCorrect = false
        screen.passwordResetFilled = false
        if (data.kind === "SignUp") {
            screen.isUsernameCorrect = false
            screen.isAgeCorrect = false
        }
        screen[data.field] = "x"
        compare(screen.isPasswordCorrect, true)
        compare(screen.passwordResetFilled, true)
        if (data.kind === "SignUp") {
            compare(findChild(screen, "usernameMessage").visible, true)
            compare(findChild(screen, "ageMessage").visible, true)
        }
    }

    function test_linksBetweenTheTwoScreensDeepenTheStack() {
        const screen = makeScreen("SignIn")
        const depth = host.depth
        mouseClick(findChild(screen, "signUpLink"))
        tryCompare(host, "depth", depth + 1)
        compare(host.currentItem.username, "ann")
        mouseClick(findChild(host.currentItem, "signInLink"))
        tryCompare(host, "depth", depth + 2)
    }
}
