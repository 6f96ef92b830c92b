import QtQuick
import QtTest
import Lexaro
import LexaroTest

// The account forms on a computer: Return in a field presses the form's button while it is enabled,
// and Escape closes an alert as its button does.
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
