import QtQuick
import QtTest
import Lexaro
import PhaseTest

Item {
    id: root
    width: 390
    height: 300

    Component { id: standIn; GameVMStandIn {} }
    Component {
        id: popUps
        PopUps { anchors.centerIn: parent }
    }
    // Owns its stand-in, so that the two go together.
    Component {
        id: popUpsWithVM
        PopUps {
            anchors.centerIn: parent
            gameVM: GameVMStandIn {}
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

        function make(timeOfAlert) {
            PhaseTest.advance(0)
            const popups = createTemporaryObject(popUpsWithVM, root)
            popups.gameVM.setUser({ timeOfAlert: timeOfAlert })
            return { vm: popups.gameVM, popups: popups }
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
            t.vm.set({ wordFeedbackInfo: info })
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
            const before = PhaseTest.pendingWorkCount()
            t.vm.set({ wordFeedbackInfo: accepted("cat", 7) })
            compare(PhaseTest.pendingWorkCount(), before + 1)
            PhaseTest.advance(500)
            t.vm.set({ wordFeedbackInfo: accepted("dog", 5) })
            compare(PhaseTest.pendingWorkCount(), before + 1)
            compare(shownText(t.popups), "dog for 5 pts!")
            PhaseTest.advance(499)
            compare(shownText(t.popups), "dog for 5 pts!")
            PhaseTest.advance(1)
            compare(t.popups.popup, null)
            compare(t.vm.calls, ["clearWordFeedback()"])
        }

        // A change of kind schedules its own hide, but the earlier one still clears it first; the later
        // hide then clears whatever shows when it runs.
        function test_changeOfKindKeepsEveryHide() {
            const t = make(1)
            const before = PhaseTest.pendingWorkCount()
            t.vm.set({ wordFeedbackInfo: accepted("cat", 7) })
            PhaseTest.advance(500)
            t.vm.set({ wordFeedbackInfo: notInList("xq") })
            compare(shownText(t.popups), "Not in word list!")
            compare(PhaseTest.pendingWorkCount(), before + 2)
            PhaseTest.advance(500)
            compare(t.popups.popup, null)

            PhaseTest.advance(200)
            t.vm.set({ wordFeedbackInfo: accepted("dog", 5) })
            compare(PhaseTest.pendingWorkCount(), before + 2)
            PhaseTest.advance(300)
            compare(t.popups.popup, null)
            PhaseTest.advance(1000)
            compare(PhaseTest.pendingWorkCount(), before)
            compare(t.vm.calls, ["clearWordFeedback()", "clearWordFeedback()", "clearWordFeedback()"])
        }

        function test_zeroDelayOnlyFlashes() {
            const t = make(0)
            t.vm.set({ wordFeedbackInfo: accepted("cat", 7) })
            verify(t.popups.popup !== null)
            PhaseTest.advance(0)
            compare(t.popups.popup, null)
        }

        // The hide outlives the popup view that scheduled it.
        function test_hideRunsAfterThePopupIsGone() {
            PhaseTest.advance(0)
            const vm = createTemporaryObject(standIn, root)
            vm.setUser({ timeOfAlert: 1 })
            const popups = popUps.createObject(root, { gameVM: vm })
            vm.set({ wordFeedbackInfo: accepted("cat", 7) })
            popups.destroy()
            wait(0)
            PhaseTest.advance(1000)
            compare(vm.calls, ["clearWordFeedback()"])
            compare(vm.model.wordFeedbackInfo.showAlert, false)
        }
    }
}
