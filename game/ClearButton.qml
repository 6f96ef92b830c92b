import QtQuick

// CLEAR: empties the typed word.
CommandKey {
    caption: "CLEAR"
    onTriggered: word.text = ""
}
