import QtQuick
import QtTest
import Lexaro
import AccountTest

TestCase {
    id: test
    name: "LogOutStruct"
    when: windowShown
    visible: true
    width: 390
    height: 844

    property ScreenHost host: null
    property int dismissed: 0

    Component { id: hostComponent; ScreenHost { } }

    // Taps land only once the pushed screen is laid out.
    function ready(screen) {
        waitForRendering(screen)
        return screen
    }
    Component { id: screenComponent; LogOutStruct { } }

    function init() {
        AccountTest.reset("u1", "", true, false, "ann")
        tryVerify(() => AccountTest.gameVM.model.user.username === "ann")
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
        dismissed = 0
    }

    function makeScreen() {
        return ready(host.show(screenComponent, { isAnon: true, userUid: "u1", dismiss: () => test.dismissed++ }))
    }

    function test_rowsOpenTheirScreens_data() {
        return [
            { tag: "sign up", row: "signUpRow", title: "Sign Up", username: "ann" },
            { tag: "sign in", row: "signInRow", title: "Sign In" }
        ]
    }

    function test_rowsOpenTheirScreens(data) {
        const screen = makeScreen()
        compare(host.currentTitle, "Log in / Sign up")
        mouseClick(findChild(screen, data.row))
        tryCompare(host, "depth", 2)
        verify(host.currentItem.toString().indexOf(data.title.replace(" ", "")) >= 0)
        if (data.username)
            compare(host.currentItem.username, data.username)
        mouseClick(findChild(host, "backButton"))
        tryCompare(host, "depth", 1)
        // A second tap opens it again.
        mouseClick(findChild(screen, data.row))
        tryCompare(host, "depth", 2)
    }

    function test_doneDismisses() {
        makeScreen()
        const done = findChild(host, "doneButton")
        verify(done !== null)
        mouseClick(done)
        compare(dismissed, 1)
    }
}
