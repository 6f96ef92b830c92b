import QtQuick

// Back: drops the typed word's last character.
CommandKey {
    symbol: "delete.left"
    onTriggered: word.text = word.text.slice(0, -1)
}
