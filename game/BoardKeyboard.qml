pragma ComponentBehavior: Bound
import QtQuick
import Lexaro

// The computer's keyboard on the live board: a letter key taps that letter's tile, Backspace,
// Return and Escape tap the back, ENTER and CLEAR keys, each under the guards of its tap. They are
// window shortcuts, so a focused text field keeps its keys and an open sheet or dialog gets them.
Item {
    id: keyboard

    required property KeyboardView board
    required property KeyboardButtons keys
    // Hidden with its screen, under another tab or a pushed page, it takes no keys.
    readonly property bool active: enabled && visible

    Instantiator {
        model: "ABCDEFGHIJKLMNOPQRSTUVWXYZ".split("")
        delegate: Shortcut {
            required property string modelData
            sequences: [modelData, "Shift+" + modelData]
            enabled: keyboard.active
            onActivated: keyboard.board.tapLetter(modelData)
        }
    }
    Shortcut {
        sequence: "Backspace"
        enabled: keyboard.active
        onActivated: keyboard.keys.back()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        autoRepeat: false
        enabled: keyboard.active
        onActivated: keyboard.keys.enter()
    }
    Shortcut {
        sequence: "Esc"
        autoRepeat: false
        enabled: keyboard.active
        onActivated: keyboard.keys.clear()
    }
}
