import QtQuick

// ENTER: submits the typed word as it stands and empties it.
CommandKey {
    caption: "ENTER"
    busy: gameVM.model.submitButtonIsAnimated === true
    onTriggered: {
        gameVM.submitWord(word.text)
        word.text = ""
    }
}
