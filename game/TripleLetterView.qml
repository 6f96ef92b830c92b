import QtQuick
import Lexaro

// The tile of a tripling letter.
LetterTile {
    objectName: "TripleLetterView"
    fill: Theme.tripleBG
    dashColor: Theme.tripleBorder
}
