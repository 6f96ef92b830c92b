import QtQml
import Lexaro

// Letter tiles and command keys act only while the player takes part in a running game.
QtObject {
    required property LexaroVM gameVM

    readonly property bool passes: gameVM.model.optedIn === "true" && gameVM.model.gameTimeRemaining >= 1
}
