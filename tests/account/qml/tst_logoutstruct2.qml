import QtQuick
import QtTest
import Lexaro
import LexaroTest

// The log-out page and the edit-profile list.
TestCase {
    id: test
    name: "AccountSheets"
    when: windowShown
    visible: true
    width: 390
    height: 844

    property ScreenHost host: null
    property int dismissed: 0

    Fixture { id: fixture }
    Component { id: hostComponent; ScreenHost { } }

    // Taps land only once the pushed screen is laid out.
    function ready(screen) {
        waitForRendering(screen)
        return screen
    }
    Component { id: logOutComponent; LogOutStruct2 { } }
    Component { id: editComponent; EditProfile { } }

    function init() {
        fixture.reset("u1", "ann@example.com", false, false, "ann")
        tryVerify(() => TestEnv.gameVM.model.user.username === "ann")
        host = createTemporaryObject(hostComponent, test, { width: test.width, height: test.height })
        dismissed = 0
    }

    function cleanup() {
        tryCompare(AuthViewModel, "isDeleteProgress", false)
        AuthViewModel.isDeleted = false
    }

    function logOutPage() {
        return ready(host.show(logOutComponent, { isAnon: false, userUid: "u1" }, ["gamesVM", "gameVM"]))
    }

    function test_confirmations_data() {
        return [
            { tag: "log out", row: "logOutRow", dialog: "logOutDialog", choice: "confirmationAction", asked: ["signOut"] },
            { tag: "log out cancelled", row: "logOutRow", dialog: "logOutDialog", choice: "confirmationCancel", asked: [] },
            { tag: "delete", row: "deleteRow", dialog: "deleteDialog", choice: "confirmationAction", asked: ["deleteUser"] },
            { tag: "delete cancelled", row: "deleteRow", dialog: "deleteDialog", choice: "confirmationCancel", asked: [] },
            { tag: "log out, Escape", row: "logOutRow", dialog: "logOutDialog", choice: "Escape", asked: [] },
            { tag: "delete, Escape", row: "deleteRow", dialog: "deleteDialog", choice: "Escape", asked: [] }
        ]
    }

    function test_confirmations(data) {
        const screen = logOutPage()
        compare(host.currentTitle, "Log out")
        mouseClick(findChild(screen, data.row))
        const dialog = findChild(screen, data.dialog)
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "confirmationTitle").text, "Are you sure?")
        compare(findChild(dialog, "confirmationAction").label, data.dialog === "logOutDialog" ? "Log Out" : "Delete now")
        if (data.choice === "Escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(findChild(dialog, data.choice))
        tryCompare(dialog, "visible", false)
        compare(screen.isPresentingConfirm || screen.isPresentingConfirmDelete, false)
        compare(fixture.authCalls().filter(c => c !== "reload"), data.asked)
    }

    function test_noSecondDeletionWhileOneRuns() {
        const screen = logOutPage()
        screen.confirmDelete()
        compare(AuthViewModel.isDeleteProgress, true)
        verify(findChild(screen, "deleteSpinner").visible)
        verify(!findChild(screen, "deleteText").visible)
        screen.confirmDelete()
        tryCompare(AuthViewModel, "isDeleteProgress", false)
        compare(fixture.authCalls().filter(c => c === "deleteUser"), ["deleteUser"])
        compare(AuthViewModel.isDeleted, true)
    }

    function test_refusedDeletionShowsTheRowAgain() {
        TestEnv.failAuth("deleteUser", 17014)
        const screen = logOutPage()
        screen.confirmDelete()
        tryCompare(AuthViewModel, "isDeleteProgress", false)
        compare(AuthViewModel.isDeleted, false)
        verify(findChild(screen, "deleteText").visible)
    }

    function test_editProfileRows_data() {
        return [
            { tag: "username", row: "usernameRow", page: "ChangeUsername" },
            { tag: "flag", row: "flagRow", page: "ChooseFlag" }
        ]
    }

    function test_editProfileRows(data) {
        const screen = ready(host.show(editComponent, { dismiss: () => test.dismissed++ }, ["gameVM", "statsVM"]))
        compare(host.currentTitle, "Edit Profile")
        compare(TestEnv.callNames(), ["updateAutoplay", "updateAutoplay"])
        compare(findChild(screen, "rowUsername").text, "ann")
        // An upper-case code still names the lower-case image.
        TestEnv.gameVM.updateCountry("FR", "FR")
        compare(findChild(screen, "rowFlag").code, "fr")
        mouseClick(findChild(screen, data.row))
        tryCompare(host, "depth", 2)
        verify(host.currentItem.toString().startsWith(data.page + "_"), host.currentItem.toString())
        host.pop()
        mouseClick(findChild(host, "doneButton"))
        compare(dismissed, 1)
    }
}
