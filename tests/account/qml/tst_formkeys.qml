import QtQuick
import QtTest
import Lexaro
import LexaroTest

// The account forms on a computer: Escape closes an alert as its button does.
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
