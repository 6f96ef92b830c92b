import QtQuick
import Lexaro

// The tile of a doubling letter without side insets, for reuse outside the board.
LetterTile {
    objectName: "DoubleLetterView2"
    fill: Theme.doubleBG
    dashColor: Theme.doubleBorder
    sideInset: 0
}
