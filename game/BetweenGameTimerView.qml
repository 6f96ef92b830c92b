import QtQuick
import Lexaro

// The countdown to the next game.
Text {
    required property LexaroVM gameVM

    text: "Next game in: " + gameVM.model.betweenTimeRemaining
    font: Fonts.bold(22)
    color: Theme.primaryLabel
}
