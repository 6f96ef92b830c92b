import QtQuick
import Lexaro

// The letter board of the game screen. While the player is not in the running game, the rows are
// blurred under the Join Game button; otherwise they are plain.
Item {
    id: board

    required property var row1keys
    required property var row2keys
    required property var row3keys
    required property TypedWord word
    required property LexaroVM gameVM

    readonly property bool joinShown: gameVM.model.optedIn !== "true" && gameVM.model.gameTimeRemaining >= 1

    implicitWidth: rows.implicitWidth
    implicitHeight: rows.implicitHeight

    function tapLetter(letter) {
        rows.tapLetter(letter)
    }

    KeyboardViewRef {
        id: rows
        anchors.fill: parent
        row1keys: board.row1keys
        row2keys: board.row2keys
        row3keys: board.row3keys
        word: board.word
        gameVM: board.gameVM
        layer.enabled: board.joinShown
        layer.effect: SoftBlur {}
    }

    JoinGameButton {
        visible: board.joinShown
        gameVM: board.gameVM
    }
}
