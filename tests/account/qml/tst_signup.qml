import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: test
    name: "SignUp"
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
    Component { id: signUpComponent; SignUp { } }

    function init() {
        fixture.reset("u1", "", true, false, "ann")
        TestEnv.answer("checkUsernameApp", { resp: "available" })
        TestEnv.answer("signUp", {})
        tryVerify(() => TestEnv.gameVM.model.user.username === "ann")
    }

    function makeScreen() {
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
        return ready(host.show(signUpComponent, { username: TestEnv.gameVM.model.user.username }))
    }

    function line(screen, name) {
        const item = findChild(screen, name)
        return item.visible ? item.text : ""
    }

    function fill(screen, fields) {
        for (const key in fields)
            screen[key] = fields[key]
    }

    function test_signUp_data() {
        return [
            { tag: "taken name, age not looked at", resp: "taken", age: "12",
              username: "Username is not available", ageLine: "", credentials: "", busy: false,
              calls: ["checkUsernameApp"] },
            { tag: "check call fails", checkFails: true, age: "30",
              username: "Username is not available", ageLine: "", credentials: "", busy: false,
              calls: ["checkUsernameApp"] },
            { tag: "too young", age: "17", username: "", ageLine: "Must be 18 to sign up", credentials: "",
              busy: false, calls: ["checkUsernameApp"] },
            { tag: "too old", age: "120", username: "", ageLine: "Must be 18 to sign up", credentials: "",
              busy: false, calls: ["checkUsernameApp"] },
            { tag: "no age", age: "", username: "", ageLine: "Must be 18 to sign up", credentials: "",
              busy: false, calls: ["checkUsernameApp"] },
            { tag: "wrong password", age: "30", linkError: 17009, username: "", ageLine: "",
              credentials: "Email or password incorrect", busy: false, calls: ["checkUsernameApp"] },
            { tag: "malformed address", age: "30", linkError: 17008, username: "", ageLine: "",
              credentials: "Email or password incorrect", busy: false, calls: ["checkUsernameApp"] },
            { tag: "disabled", age: "30", linkError: 17005, username: "", ageLine: "",
              credentials: "Email or password incorrect", busy: false, calls: ["checkUsernameApp"] },
            { tag: "address in use", age: "30", linkError: 17007, username: "", ageLine: "",
              credentials: "Email or password incorrect", busy: false, calls: ["checkUsernameApp"] },
            { tag: "registration fails", age: "30", signUpFails: true, username: "", ageLine: "",
              credentials: "Email or password incorrect", busy: false, calls: ["checkUsernameApp", "signUp"] },
            { tag: "signed up", age: "018", username: "", ageLine: "", credentials: "", busy: true,
              calls: ["checkUsernameApp", "signUp"] }
        ]
    }

    function test_signUp(data) {
        if (data.resp)
            TestEnv.answer("checkUsernameApp", { resp: data.resp })
        if (data.checkFails)
            TestEnv.fail("checkUsernameApp", 13, "refused")
        if (data.linkError)
            TestEnv.failAuth("link", data.linkError)
        if (data.signUpFails)
            TestEnv.fail("signUp", 13, "refused")
        const screen = makeScreen()
        fill(screen, { email: "ann@example.com", password: "secret1", age: data.age })
        mouseClick(findChild(screen, "signUpButton"))
        compare(screen.shouldAnimate, true)
        tryVerify(() => TestEnv.callNames().length === data.calls.length
                        && (screen.shouldAnimate === false || TestEnv.log().indexOf("good") >= 0))
        compare(TestEnv.callNames(), data.calls)
        compare(line(screen, "usernameMessage"), data.username)
        compare(line(screen, "ageMessage"), data.ageLine)
        compare(line(screen, "credentialsMessage"), data.credentials)
        compare(screen.shouldAnimate, data.busy)
        const linked = fixture.authCalls().indexOf("link ann@example.com") >= 0
        compare(linked, data.calls.length > 1 || data.linkError !== undefined)
        if (data.calls.indexOf("signUp") >= 0)
            compare(fixture.functionData(1), { username: "ann", email: "ann@example.com", age: Number(data.age) })
    }

    // The account is already linked when the registration failed: the retry registers it only.
    function test_retryAfterRegistrationFailed() {
        TestEnv.fail("signUp", 14, "refused")
        const screen = makeScreen()
        fill(screen, { email: "ann@example.com", password: "secret1", age: "40" })
        mouseClick(findChild(screen, "signUpButton"))
        tryCompare(screen, "isPasswordCorrect", false)
        TestEnv.answer("signUp", {})
        mouseClick(findChild(screen, "signUpButton"))
        tryVerify(() => TestEnv.log().indexOf("good") >= 0)
        compare(TestEnv.callNames(), ["checkUsernameApp", "signUp", "checkUsernameApp", "signUp"])
        compare(fixture.authCalls().filter(c => c.startsWith("link")), ["link ann@example.com"])
        compare(line(screen, "credentialsMessage"), "")
        compare(screen.shouldAnimate, true)
    }

    // A name typed while its check runs is the one registered.
    function test_fieldsReadWhenTheCheckAnswers() {
        TestEnv.hold("checkUsernameApp")
        const screen = makeScreen()
        fill(screen, { email: "ann@example.com", password: "secret1", age: "12" })
        mouseClick(findChild(screen, "signUpButton"))
        fill(screen, { username: "bob", age: "25" })
        verify(TestEnv.completePending("checkUsernameApp", { resp: "available" }))
        tryVerify(() => TestEnv.log().indexOf("good") >= 0)
        compare(fixture.functionData(1), { username: "bob", email: "ann@example.com", age: 25 })
    }

    function test_ageFieldKeepsDigitsOnly_data() {
        return [
            { tag: "typed letter", keys: "2a5", kept: "25" },
            { tag: "typed minus", keys: "-21", kept: "21" }
        ]
    }

    function test_ageFieldKeepsDigitsOnly(data) {
        const screen = makeScreen()
        const field = findChild(screen, "ageField")
        field.forceActiveFocus()
        for (const c of data.keys)
            keyClick(c)
        compare(screen.age, data.kept)
        compare(field.text, data.kept)
    }

    function test_randomUsername_data() {
        return [
            { tag: "proposed", answer: { username: "Zed" }, shown: "Zed" },
            { tag: "map without a name", answer: { other: 1 }, shown: "" },
            { tag: "no map", answer: "Zed", shown: "ann" },
            { tag: "call fails", fails: true, shown: "ann" }
        ]
    }

    function test_randomUsername(data) {
        TestEnv.hold("getRandomUsername")
        const screen = makeScreen()
        mouseClick(findChild(screen, "randomUsernameButton"))
        compare(screen.shouldAnimateUsername, true)
        verify(data.fails ? TestEnv.failPending("getRandomUsername", 13, "refused")
                          : TestEnv.completePending("getRandomUsername", data.answer))
        tryCompare(screen, "shouldAnimateUsername", false)
        compare(screen.username, data.shown)
        compare(findChild(screen, "usernameField").text, data.shown)
        compare(fixture.functionData(0), [])
    }

    function test_flagRowOpensThePickerAndShowsTheFlag() {
        const screen = makeScreen()
        compare(findChild(screen, "flagImage").code, "fr")
        mouseClick(findChild(screen, "flagRow"))
        tryVerify(() => host.currentItem !== screen)
        TestEnv.gameVM.updateCountry("jp", "jp")
        tryCompare(findChild(screen, "flagImage"), "code", "jp")
    }

    function test_passwordNeverShows() {
        const screen = makeScreen()
        const field = findChild(screen, "passwordField")
        field.forceActiveFocus()
        for (const c of "hunter22")
            keyClick(c)
        compare(screen.password, "hunter22")
        compare(field.echoMode, TextInput.Password)
        verify(field.displayText.indexOf("hunter") < 0)
    }
}
