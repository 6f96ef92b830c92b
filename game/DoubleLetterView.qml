import QtQuick
import Lexaro

// The tile of a doubling letter.
LetterTile {
    objectName: "DoubleLetterView"
    fill: Theme.doubleBG
    dashColor: Theme.doubleBorder
}
