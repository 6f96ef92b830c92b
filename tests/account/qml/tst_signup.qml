import QtQuick
import QtTest
import Lexaro
import AccountTest

TestCase {
    id: test
    name: "SignUp"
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
    Component { id: signUpComponent; SignUp { } }

    function init() {
        AccountTest.reset("u1", "", true, false, "ann")
        AccountTest.answer("checkUsernameApp", { resp: "available" })
        AccountTest.answer("signUp", {})
        tryVerify(() => AccountTest.gameVM.model.user.username === "ann")
    }

    function makeScreen() {
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
        return ready(host.show(signUpComponent, { username: AccountTest.gameVM.model.user.username }))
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
            AccountTest.answer("checkUsernameApp", { resp: data.resp })
        if (data.checkFails)
            AccountTest.fail("checkUsernameApp", 13)
        if (data.linkError)
            AccountTest.failAuth("link", data.linkError)
        if (data.signUpFails)
            AccountTest.fail("signUp", 13)
        const screen = makeScreen()
        fill(screen, { email: "ann@example.com", password: "secret1", age: data.age })
        mouseClick(findChild(screen, "signUpButton"))
        compare(screen.shouldAnimate, true)
        tryVerify(() => AccountTest.functionCalls().length === data.calls.length
                        && (screen.shouldAnimate === false || AccountTest.logLines().indexOf("good") >= 0))
        compare(AccountTest.functionCalls(), data.calls)
        compare(line(screen, "usernameMessage"), data.username)
        compare(line(screen, "ageMessage"), data.ageLine)
        compare(line(screen, "credentialsMessage"), data.credentials)
        compare(screen.shouldAnimate, data.busy)
        const linked = AccountTest.authCalls().indexOf("link ann@example.com") >= 0
        compare(linked, data.calls.length > 1 || data.linkError !== undefined)
        if (data.calls.indexOf("signUp") >= 0)
            compare(AccountTest.functionData(1), { username: "ann", email: "ann@example.com", age: Number(data.age) })
    }

    // The account is already linked when the registration failed: the retry registers it only.
    function test_retryAfterRegistrationFailed() {
        AccountTest.fail("signUp", 14)
        const screen = makeScreen()
        fill(screen, { email: "ann@example.com", password: "secret1", age: "40" })
        mouseClick(findChild(screen, "signUpButton"))
        tryCompare(screen, "isPasswordCorrect", false)
        AccountTest.answer("signUp", {})
        mouseClick(findChild(screen, "signUpButton"))
        tryVerify(() => AccountTest.logLines().indexOf("good") >= 0)
        compare(AccountTest.functionCalls(), ["checkUsernameApp", "signUp", "checkUsernameApp", "signUp"])
        compare(AccountTest.authCalls().filter(c => c.startsWith("link")), ["link ann@example.com"])
        compare(line(screen, "credentialsMessage"), "")
        compare(screen.shouldAnimate, true)
    }

    // A name typed while its check runs is the one registered.
    function test_fieldsReadWhenTheCheckAnswers() {
        AccountTest.hold("checkUsernameApp")
        const screen = makeScreen()
        fill(screen, { email: "ann@example.com", password: "secret1", age: "12" })
        mouseClick(findChild(screen, "signUpButton"))
        fill(screen, { username: "bob", age: "25" })
        verify(AccountTest.completePending("checkUsernameApp", { resp: "available" }))
        tryVerify(() => AccountTest.logLines().indexOf("good") >= 0)
        compare(AccountTest.functionData(1), { username: "bob", email: "ann@example.com", age: 25 })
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
        AccountTest.hold("getRandomUsername")
        const screen = makeScreen()
        mouseClick(findChild(screen, "randomUsernameButton"))
        compare(screen.shouldAnimateUsername, true)
        verify(data.fails ? AccountTest.failPending("getRandomUsername", 13)
                          : AccountTest.completePending("getRandomUsername", data.answer))
        tryCompare(screen, "shouldAnimateUsername", false)
        compare(screen.username, data.shown)
        compare(findChild(screen, "usernameField").text, data.shown)
        compare(AccountTest.functionData(0), [])
    }

    function test_flagRowOpensThePickerAndShowsTheFlag() {
        const screen = makeScreen()
        compare(findChild(screen, "flagImage").code, "fr")
        mouseClick(findChild(screen, "flagRow"))
        tryVerify(() => host.currentItem !== screen)
        AccountTest.gameVM.updateCountry("jp", "jp")
        compare(findChild(screen, "flagImage").code, "jp")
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
