import QtQuick
import QtQuick.Layouts
import Lexaro

// ENTER, CLEAR and back side by side, sharing the row's width equally.
RowLayout {
    id: keys

    required property LexaroVM gameVM
    required property TypedWord word

    spacing: Theme.standardSpacing

    EnterButton {
        objectName: "enterButton"
        gameVM: keys.gameVM
        word: keys.word
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
    ClearButton {
        objectName: "clearButton"
        gameVM: keys.gameVM
        word: keys.word
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
    BackButton {
        objectName: "backButton"
        gameVM: keys.gameVM
        word: keys.word
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
}
