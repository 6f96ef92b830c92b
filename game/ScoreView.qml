import QtQuick
import Lexaro

// The player's score in the current game.
Text {
    required property LexaroVM gameVM

    text: "Score: " + gameVM.model.score
    font: Fonts.bold(32)
    color: Theme.primaryLabel
}
