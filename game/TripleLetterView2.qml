import QtQuick
import Lexaro

// The tile of a tripling letter without side insets, for reuse outside the board.
LetterTile {
    objectName: "TripleLetterView2"
    fill: Theme.tripleBG
    dashColor: Theme.tripleBorder
    sideInset: 0
}
