import QtQuick
import QtTest
import Lexaro
import LexaroTest

Item {
    id: root
    width: 390
    height: 300

    Component {
        id: popUps
        PopUps { anchors.centerIn: parent }
    }

    // How often the view model's feedback was cleared: each clear publishes the empty feedback.
    property int clears: 0
    Connections {
        target: TestEnv.gameVM
        function onModelChanged() {
            const info = TestEnv.gameVM.model.wordFeedbackInfo
            if (!info.showAlert && info.word === "" && info.alertText === "")
                root.clears += 1
        }
    }

    TestCase {
        name: "WordPopups"
        when: windowShown

        function feedback(fields) {
            return Object.assign({ word: "", isAWord: false, zeroPointWord: false, points: 0, alertText: "",
                                   showAlert: true }, fields)
        }
        function accepted(word, points) {
            return feedback({ word: word, isAWord: true, points: points })
        }
        function notInList(word) {
            return feedback({ word: word })
        }

        function init() { TestEnv.reset() }

        function make(timeOfAlert) {
            TestEnv.advance(0)
            const popups = createTemporaryObject(popUps, root, { gameVM: TestEnv.gameVM })
            TestEnv.setModel({ user: { timeOfAlert: timeOfAlert } })
            root.clears = 0
            return { vm: TestEnv.gameVM, popups: popups }
        }
        function shownText(popups) {
            return popups.popup ? findChild(popups.popup, "popupText").text : ""
        }

        function test_popupChoice_data() {
            const green = { bg: Theme.bSGreen, border: Theme.bSGreenBorder, text: Theme.bSGreenText }
            const red = { bg: Theme.bSRed, border: Theme.bSRedBorder, text: Theme.bSRedText }
            return [
                { tag: "no alert", info: accepted("Cat", 7), show: false, text: "" },
                { tag: "accepted word, lower-cased", info: accepted("Cat", 7), show: true, text: "cat for 7 pts!", colours: green },
                { tag: "word of 0 points without the zero flag", info: accepted("Cat", 0), show: true, text: "A Word!", colours: green },
                { tag: "zero point word", info: feedback({ word: "Cat", isAWord: true, zeroPointWord: true }), show: true,
                  text: "Zero point word!", colours: red },
                { tag: "zero flag wins over repeat", info: feedback({ zeroPointWord: true, alertText: "Repeat!" }), show: true,
                  text: "Zero point word!", colours: red },
                { tag: "repeat", info: feedback({ word: "cat", isAWord: true, points: 7, alertText: "Repeat!" }), show: true,
                  text: "Repeat!", colours: red },
                { tag: "not sent keeps no word", info: feedback({ word: "cat", alertText: "Not sent!" }), show: true,
                  text: "Not sent!", colours: red },
                { tag: "not in word list keeps no word or points", info: feedback({ word: "xq", points: 5 }), show: true,
                  text: "Not in word list!", colours: red },
                { tag: "alert with nothing else", info: feedback({}), show: true, text: "Not in word list!", colours: red }
            ]
        }
        function test_popupChoice(data) {
            const t = make(0.7)
            const info = Object.assign({}, data.info)
            if (!data.show)
                info.showAlert = false
            TestEnv.setModel({ wordFeedbackInfo: info })
            compare(t.popups.popup !== null, data.show)
            compare(shownText(t.popups), data.text)
            if (!data.show)
                return
            compare(t.popups.popup.bGColor, data.colours.bg)
            compare(t.popups.popup.borderColor, data.colours.border)
            compare(t.popups.popup.textColor, data.colours.text)
            compare(t.popups.popup.width, 200)
            compare(t.popups.popup.height, 60)
        }

        // Verdicts of one kind share the first popup's hide.
        function test_sameKindSharesTheFirstHide() {
            const t = make(1)
            const before = TestEnv.pendingWorkCount()
            TestEnv.setModel({ wordFeedbackInfo: accepted("cat", 7) })
            compare(TestEnv.pendingWorkCount(), before + 1)
            TestEnv.advance(500)
            TestEnv.setModel({ wordFeedbackInfo: accepted("dog", 5) })
            compare(TestEnv.pendingWorkCount(), before + 1)
            compare(shownText(t.popups), "dog for 5 pts!")
            TestEnv.advance(499)
            compare(shownText(t.popups), "dog for 5 pts!")
            TestEnv.advance(1)
            tryCompare(t.popups, "popup", null)
            compare(root.clears, 1)
        }

        // A change of kind schedules its own hide, but the earlier one still clears it first; the later
        // hide then clears whatever shows when it runs.
        function test_changeOfKindKeepsEveryHide() {
            const t = make(1)
            const before = TestEnv.pendingWorkCount()
            TestEnv.setModel({ wordFeedbackInfo: accepted("cat", 7) })
            TestEnv.advance(500)
            TestEnv.setModel({ wordFeedbackInfo: notInList("xq") })
            compare(shownText(t.popups), "Not in word list!")
            compare(TestEnv.pendingWorkCount(), before + 2)
            TestEnv.advance(500)
            tryCompare(t.popups, "popup", null)

            TestEnv.advance(200)
            TestEnv.setModel({ wordFeedbackInfo: accepted("dog", 5) })
            compare(TestEnv.pendingWorkCount(), before + 2)
            TestEnv.advance(300)
            tryCompare(t.popups, "popup", null)
            TestEnv.advance(1000)
            compare(TestEnv.pendingWorkCount(), before)
            compare(root.clears, 3)
        }

        function test_zeroDelayOnlyFlashes() {
            const t = make(0)
            TestEnv.setModel({ wordFeedbackInfo: accepted("cat", 7) })
            verify(t.popups.popup !== null)
            TestEnv.advance(0)
            tryCompare(t.popups, "popup", null)
        }

        // The hide outlives the popup view that scheduled it.
        function test_hideRunsAfterThePopupIsGone() {
            TestEnv.advance(0)
            const vm = TestEnv.gameVM
            TestEnv.setModel({ user: { timeOfAlert: 1 } })
            const popups = popUps.createObject(root, { gameVM: vm })
            TestEnv.setModel({ wordFeedbackInfo: accepted("cat", 7) })
            root.clears = 0
            popups.destroy()
            wait(0)
            TestEnv.advance(1000)
            compare(root.clears, 1)
            compare(vm.model.wordFeedbackInfo.showAlert, false)
        }
    }
}
