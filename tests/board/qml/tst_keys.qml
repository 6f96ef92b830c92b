import QtQuick
import QtTest
import Lexaro
import LexaroTest

TestCase {
    id: testCase
    name: "KeyboardKeys"
    when: windowShown
    visible: true
    width: 390
    height: 120

    Component { id: wordComponent; TypedWord {} }
    Component { id: keysComponent; KeyboardButtons { width: 384 } }

    function makeKeys(optedIn, timeLeft, text) {
        TestEnv.setModel({ optedIn: optedIn, gameTimeRemaining: timeLeft })
        const word = createTemporaryObject(wordComponent, testCase, { text: text })
        const keys = createTemporaryObject(keysComponent, testCase, { gameVM: TestEnv.gameVM, word: word })
        verify(keys)
        return {
            word: word,
            enter: findChild(keys, "enterButton"),
            clear: findChild(keys, "clearButton"),
            back: findChild(keys, "backButton")
        }
    }

    function init() { TestEnv.reset() }

    // The words handed to the server so far, as sent.
    function submitted() {
        return TestEnv.calls().filter(c => c.name === "submitWordThree").map(c => c.data.word)
    }

    function test_guard_data() {
        return [
            { tag: "in the game, 1 s left", optedIn: "true", time: 1, acts: true, variant: 2 },
            { tag: "in the game, 0 s left", optedIn: "true", time: 0, acts: false, variant: 4 },
            { tag: "opted out, 1 s left", optedIn: "false", time: 1, acts: false, variant: 3 },
            { tag: "opted out, 0 s left", optedIn: "false", time: 0, acts: false, variant: 4 },
            { tag: "joining, 1 s left", optedIn: "loading", time: 1, acts: false, variant: 4 },
            { tag: "joining, 0 s left", optedIn: "loading", time: 0, acts: false, variant: 4 }
        ]
    }

    function test_guard(data) {
        const s = makeKeys(data.optedIn, data.time, "CAT")
        for (const key of [s.enter, s.clear, s.back]) {
            compare(key.variant, data.variant)
            compare(key.layer.enabled, data.variant === 3, "only an opted-out player's keys are blurred")
            compare(key.height, 46)
        }
        compare(findChild(s.enter, "caption").text, data.acts ? "ENTER" : "")
        compare(findChild(s.clear, "caption").text, data.acts ? "CLEAR" : "")
        compare(findChild(s.back, "caption").visible, !data.acts)
        compare(findChild(s.back, "symbol").visible, data.acts)

        mouseClick(s.back)
        compare(s.word.text, data.acts ? "CA" : "CAT")
        mouseClick(s.enter)
        compare(submitted(), data.acts ? ["ca"] : [])
        compare(s.word.text, data.acts ? "" : "CAT")
        s.word.text = "DOG"
        mouseClick(s.clear)
        compare(s.word.text, data.acts ? "" : "DOG")
        compare(Haptics.impacts, data.acts ? ["medium", "medium", "medium"] : [])
    }

    function test_back_data() {
        return [
            { tag: "three letters", before: "CAT", after: "CA" },
            { tag: "one letter", before: "A", after: "" },
            { tag: "empty word", before: "", after: "" }
        ]
    }

    function test_back(data) {
        const s = makeKeys("true", 30, data.before)
        mouseClick(s.back)
        compare(s.word.text, data.after)
        compare(Haptics.impacts, ["medium"])
    }

    function test_enterSubmitsTheWordAsTyped() {
        const s = makeKeys("true", 30, "")
        mouseClick(s.enter)
        compare(submitted(), [], "an empty word is not sent")
        compare(TestEnv.logCount("Enter a word!"), 1, "but still handed to the submission")
        compare(s.word.text, "")
        s.word.text = "qUiz "
        mouseClick(s.enter)
        compare(submitted(), ["quiz "])
        compare(Haptics.impacts, ["medium", "medium"])
    }

    function test_enterWhileSubmitting() {
        const s = makeKeys("true", 30, "ZAP")
        TestEnv.setModel({ submitButtonIsAnimated: true })
        compare(s.enter.variant, 1)
        verify(!findChild(s.enter, "caption").visible)
        compare(s.clear.variant, 2, "only ENTER shows the submission")
        mouseClick(s.enter)
        compare(submitted(), ["zap"])
        compare(s.word.text, "")
        compare(Haptics.impacts, ["medium"])
    }

    function test_keysShareTheRow() {
        const s = makeKeys("true", 30, "")
        fuzzyCompare(s.enter.width, s.clear.width, 1)
        fuzzyCompare(s.clear.width, s.back.width, 1)
    }
}
