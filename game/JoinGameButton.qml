import QtQuick
import Lexaro

// "Join Game", over the blurred board while the player is not in the running game. A tap asks the
// server to let the player in and shows a spinner until the game clock lets the player type.
OptInButtonStyle {
    id: join

    required property LexaroVM gameVM

    objectName: "JoinGameButton"

    contentItem: Item {
        Spinner {
            anchors.centerIn: parent
            visible: join.gameVM.model.optedIn === "loading"
        }
        Text {
            anchors.centerIn: parent
            visible: join.gameVM.model.optedIn !== "loading"
            text: "Join Game"
            font: Fonts.bold(22)
            color: Theme.primaryLabel
        }
    }

    onClicked: joinGameTapped()

    function joinGameTapped() {
        gameVM.setOptedIn("loading")
        gameVM.optInToPlay()
    }
}
