import QtQuick
import Lexaro

// The seconds left in the running game, red from 10 down.
Text {
    required property LexaroVM gameVM
    // Handed down with the header; the timer leaves the typed word alone.
    required property TypedWord word

    readonly property real timeLeft: gameVM.model.gameTimeRemaining

    text: String(timeLeft)
    font: Fonts.bold(24)
    topPadding: Theme.standardPadding
    rightPadding: Theme.standardPadding
    color: timeLeft <= 10 ? Theme.systemRed : Theme.primaryLabel
}
