import QtQuick
import QtQuick.Controls
import QtTest
import Lexaro
import LexaroTest

// The computer's keyboard on the live board: each key acts as a tap on its tile or command key would.
TestCase {
    id: testCase
    name: "BoardKeyboard"
    when: windowShown
    visible: true
    width: 390
    height: 400

    readonly property LexaroVM liveVM: TestEnv.gameVM
    TileFinder { id: finder }
    Component { id: wordComponent; TypedWord {} }
    Component {
        id: sceneComponent
        Column {
            id: scene
            required property TypedWord word
            required property var rows
            readonly property alias keyboard: keyboard
            width: 384
            KeyboardView {
                id: board
                width: parent.width
                row1keys: scene.rows[0]
                row2keys: scene.rows[1]
                row3keys: scene.rows[2]
                word: scene.word
                gameVM: TestEnv.gameVM
            }
            KeyboardButtons { id: keys; width: parent.width; gameVM: TestEnv.gameVM; word: scene.word }
            BoardKeyboard { id: keyboard; board: board; keys: keys }
            TextField { objectName: "field"; width: parent.width }
        }
    }
    Component {
        id: sheetComponent
        Sheet { content: Component { Item {} } }
    }

    // T is worth points, Q triples, W doubles, R is worth nothing and Y is disabled.
    function makeScene(optedIn, timeLeft, text) {
        TestEnv.setModel({ optedIn: optedIn, gameTimeRemaining: timeLeft })
        const letters = {}
        for (const c of "ABCDEFGHIJKLMNOPQRSTUVWXYZ")
            letters[c] = "1"
        Object.assign(letters, { Q: "trippled", W: "doubled", R: "0", Y: "disabled" })
        const rows = [liveVM.keyboardRow1(letters), liveVM.keyboardRow2(letters), liveVM.keyboardRow3(letters)]
        const word = createTemporaryObject(wordComponent, testCase, { text: text })
        const scene = createTemporaryObject(sceneComponent, testCase, { word: word, rows: rows })
        verify(scene)
        waitForRendering(scene)
        return { word: word, scene: scene }
    }

    function submitted() {
        return TestEnv.calls().filter(c => c.name === "submitWordThree").map(c => c.data.word)
    }

    function init() { TestEnv.reset() }

    function test_key_data() {
        const inGame = { optedIn: "true", time: 30 }
        const rows = [
            { tag: "a points letter", key: Qt.Key_T, after: "CAT", haptics: ["light"] },
            { tag: "a letter with Shift", key: Qt.Key_T, modifiers: Qt.ShiftModifier, after: "CAT", haptics: ["light"] },
            { tag: "a tripling letter", key: Qt.Key_Q, after: "CAQ", haptics: ["light"] },
            { tag: "a doubling letter", key: Qt.Key_W, after: "CAW", haptics: ["light"] },
            { tag: "a letter worth nothing", key: Qt.Key_R, after: "CAR", haptics: ["light"] },
            { tag: "a letter already typed", key: Qt.Key_A, after: "CAA", haptics: ["light"] },
            { tag: "a disabled letter", key: Qt.Key_Y, after: "CA", haptics: [] },
            { tag: "a digit", key: Qt.Key_5, after: "CA", haptics: [] },
            { tag: "Backspace", key: Qt.Key_Backspace, after: "C", haptics: ["medium"] },
            { tag: "Return", key: Qt.Key_Return, after: "", sent: ["ca"], haptics: ["medium"] },
            { tag: "keypad Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, after: "", sent: ["ca"], haptics: ["medium"] },
            { tag: "Escape", key: Qt.Key_Escape, after: "", haptics: ["medium"] },
            { tag: "a letter, 1 s left", key: Qt.Key_T, time: 1, after: "CAT", haptics: ["light"] },
            { tag: "a letter, 0 s left", key: Qt.Key_T, time: 0, after: "CA", haptics: [] },
            { tag: "Return, 0 s left", key: Qt.Key_Return, time: 0, after: "CA", haptics: [] },
            { tag: "Escape, 0 s left", key: Qt.Key_Escape, time: 0, after: "CA", haptics: [] },
            { tag: "a letter while joining", key: Qt.Key_T, optedIn: "loading", after: "CA", haptics: [] },
            { tag: "Backspace while joining", key: Qt.Key_Backspace, optedIn: "loading", after: "CA", haptics: [] },
            { tag: "a letter, opted out", key: Qt.Key_T, optedIn: "false", after: "CA", haptics: [] },
            { tag: "Return, opted out", key: Qt.Key_Return, optedIn: "false", after: "CA", haptics: [] },
            { tag: "a letter, board hidden", key: Qt.Key_T, hidden: true, after: "CA", haptics: [] },
            { tag: "Escape, board hidden", key: Qt.Key_Escape, hidden: true, after: "CA", haptics: [] }
        ]
        return rows.map(r => Object.assign({}, inGame, { modifiers: Qt.NoModifier, sent: [], hidden: false }, r))
    }

    function test_key(data) {
        const s = makeScene(data.optedIn, data.time, "CA")
        s.scene.visible = !data.hidden
        keyClick(data.key, data.modifiers)
        compare(s.word.text, data.after)
        compare(submitted(), data.sent)
        compare(Haptics.impacts, data.haptics)
    }

    function test_keyboardAndMouseMix() {
        const s = makeScene("true", 30, "")
        keyClick(Qt.Key_C)
        mouseClick(finder.tilesOf(s.scene).find(t => t.key.letter === "A").item)
        keyClick(Qt.Key_T)
        compare(s.word.text, "CAT")
        mouseClick(findChild(s.scene, "backButton"))
        keyClick(Qt.Key_R)
        compare(s.word.text, "CAR")
        compare(Haptics.impacts, ["light", "light", "light", "medium", "light"])
    }

    function test_aFocusedTextFieldKeepsItsKeys() {
        const s = makeScene("true", 30, "CA")
        const field = findChild(s.scene, "field")
        field.forceActiveFocus()
        keyClick(Qt.Key_T)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_R)
        compare(field.text, "r")
        compare(s.word.text, "CA")
        compare(Haptics.impacts, [])
    }

    function test_anOpenSheetTakesTheKeys() {
        const s = makeScene("true", 30, "CA")
        const sheet = createTemporaryObject(sheetComponent, testCase)
        let dismissals = 0
        sheet.dismissed.connect(() => ++dismissals)
        sheet.isPresented = true
        tryCompare(sheet, "opened", true)
        keyClick(Qt.Key_T)
        keyClick(Qt.Key_Return)
        compare(s.word.text, "CA")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(dismissals, 1)
        compare(s.word.text, "CA", "Escape closed the sheet and left the word")
        compare(Haptics.impacts, [])
        keyClick(Qt.Key_T)
        compare(s.word.text, "CAT", "with the sheet gone the board takes the keys again")
    }
}
