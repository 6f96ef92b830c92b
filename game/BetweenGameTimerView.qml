import QtQuick
import Lexaro

// The countdown to the next game.
Text {
    required property QtObject gameVM

    text: "Next game in: " + gameVM.model.betweenTimeRemaining
    font: Fonts.bold(22)
    color: Theme.primaryLabel
}
