import QtQuick
import QtTest
import Lexaro
import LexaroTest

// The account forms on a computer: Return in a field presses the form's button while it is enabled,
// Escape closes an alert as its button does, and Alt+Left or the mouse's back button goes back.
TestCase {
    id: test
    name: "FormKeys"
    when: windowShown
    visible: true
    width: 390
    height: 844

    property ScreenHost host: null

    Fixture { id: fixture }
    Component { id: hostComponent; ScreenHost { } }
    Component { id: signInComponent; SignIn { } }
    Component { id: signUpComponent; SignUp { } }
    Component { id: changeUsernameComponent; ChangeUsername { } }
    Component { id: resetComponent; ChangePassword { } }

    function init() {
        fixture.reset("u1", "ann@example.com", true, false, "ann")
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
    }

    function show(form) {
        const screens = {
            SignIn: [signInComponent, {}, undefined],
            SignUp: [signUpComponent, { username: "ann" }, undefined],
            ChangeUsername: [changeUsernameComponent, { username: "ann" }, ["gameVM"]],
            ChangePassword: [resetComponent, {}, ["gamesVM", "gameVM"]]
        }
        const [component, extra, models] = screens[form]
        const screen = host.show(component, extra, models)
        waitForRendering(screen)
        return screen
    }

    function test_returnPressesTheButton_data() {
        const rows = [
            { form: "SignIn", field: "emailField", button: "signInButton" },
            { form: "SignIn", field: "passwordField", button: "signInButton" },
            { form: "SignUp", field: "usernameField", button: "signUpButton" },
            { form: "SignUp", field: "ageField", button: "signUpButton" },
            { form: "SignUp", field: "emailField", button: "signUpButton" },
            { form: "SignUp", field: "passwordField", button: "signUpButton" },
            { form: "ChangeUsername", field: "usernameField", button: "changeUsernameButton" },
            { form: "ChangePassword", field: "emailField", button: "resetButton" }
        ]
        const all = []
        for (const r of rows) {
            all.push(Object.assign({ tag: r.form + ", Return in " + r.field, key: Qt.Key_Return, enabled: true }, r))
            all.push(Object.assign({ tag: r.form + ", button disabled", key: Qt.Key_Return, enabled: false }, r))
        }
        all.push({ tag: "SignIn, keypad Enter", form: "SignIn", field: "passwordField", button: "signInButton",
                   key: Qt.Key_Enter, enabled: true })
        return all
    }

    function test_returnPressesTheButton(data) {
        const screen = show(data.form)
        findChild(screen, data.button).enabled = data.enabled
        findChild(screen, data.field).forceActiveFocus()
        TestEnv.markAuth()
        TestEnv.markCalls()
        keyClick(data.key)
        // Every form's button asks the account service or a server function at once.
        const asked = fixture.authCalls().filter(c => c !== "reload").concat(TestEnv.callNames())
        compare(asked.length > 0, data.enabled, JSON.stringify(asked))
    }

    function test_back_data() {
        return [
            { tag: "Alt+Left", pages: 2, way: "Alt+Left", depth: 1 },
            { tag: "mouse back button", pages: 2, way: "mouse", depth: 1 },
            { tag: "Alt+Left on the first page", pages: 1, way: "Alt+Left", depth: 1 },
            { tag: "mouse back button on the first page", pages: 1, way: "mouse", depth: 1 },
            { tag: "Left alone", pages: 2, way: "Left", depth: 2 }
        ]
    }

    function test_back(data) {
        show("SignIn")
        const screen = data.pages === 2 ? show("SignUp") : host.currentItem
        let popped = 0
        host.popped.connect(() => ++popped)
        if (data.way === "mouse")
            mouseClick(screen, screen.width / 2, screen.height / 2, Qt.BackButton)
        else
            keyClick(Qt.Key_Left, data.way === "Alt+Left" ? Qt.AltModifier : Qt.NoModifier)
        compare(host.depth, data.depth)
        compare(popped, data.pages - data.depth)
    }

    function test_escapeClosesTheAlert() {
        const screen = show("SignIn")
        mouseClick(findChild(screen, "forgotPasswordButton"))
        const alert = findChild(screen, "resetSentAlert")
        tryCompare(alert, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(screen, "showingAlert", false)
        tryCompare(alert, "visible", false)
    }
}
