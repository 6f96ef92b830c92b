import QtQuick
import QtQuick.Layouts
import Lexaro

// ENTER, CLEAR and back side by side, sharing the row's width equally.
RowLayout {
    id: keys

    required property LexaroVM gameVM
    required property TypedWord word

    spacing: Theme.standardSpacing

    // The keys' taps, for the keyboard's Return, Escape and Backspace.
    function enter() { enterKey.tap() }
    function clear() { clearKey.tap() }
    function back() { backKey.tap() }

    EnterButton {
        id: enterKey
        objectName: "enterButton"
        gameVM: keys.gameVM
        word: keys.word
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
    ClearButton {
        id: clearKey
        objectName: "clearButton"
        gameVM: keys.gameVM
        word: keys.word
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
    BackButton {
        id: backKey
        objectName: "backButton"
        gameVM: keys.gameVM
        word: keys.word
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
}
