import QtQuick

// A small rounded label with a word's points, its rank among the board's possible words (the
// best five by name), or its percentage.
Rectangle {
    id: badge

    required property real name
    required color
    required property color textColor
    // Show `name` as points, whatever `wordRank` holds.
    required property bool pts
    required property real wordRank

    readonly property string text: pts ? name + " pts"
        : wordRank === 1 ? "Best word!"
        : wordRank === 2 ? "2nd best word"
        : wordRank === 3 ? "3rd best word"
        : wordRank === 4 ? "4th best word"
        : wordRank === 5 ? "5th best word"
        : name + "%"

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: 3

    Text {
        id: label
        x: 8
        y: 3
        text: badge.text
        textFormat: Text.PlainText
        font: Fonts.bold(16)
        color: badge.textColor
    }
}
