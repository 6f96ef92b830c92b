import QtQuick

// A no-points tile without side insets, for reuse outside the board.
LetterTile {
    objectName: "NoPointsLetterView2"
    sideInset: 0
}
