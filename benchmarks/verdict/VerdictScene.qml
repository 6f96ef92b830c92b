import QtQuick
import QtQuick.Layouts
import Lexaro

// The running game as the game screen stacks it, for bench_verdict: header, word popups, board,
// keys, score and the played words, all reading the one live-game view model.
Rectangle {
    id: scene

    required property LexaroVM gameVM

    width: 390
    height: 844
    color: Theme.darkBG

    TypedWord { id: typed }

    ColumnLayout {
        width: parent.width
        spacing: Theme.standardSpacing

        TopBar { gameVM: scene.gameVM; word: typed; Layout.fillWidth: true }
        UsernameBar { gameVM: scene.gameVM; Layout.alignment: Qt.AlignHCenter }
        PopUps { gameVM: scene.gameVM; Layout.alignment: Qt.AlignHCenter; Layout.preferredHeight: 125 }
        KeyboardView {
            row1keys: scene.gameVM.model.row1
            row2keys: scene.gameVM.model.row2
            row3keys: scene.gameVM.model.row3
            word: typed
            gameVM: scene.gameVM
            Layout.fillWidth: true
        }
        KeyboardButtons { gameVM: scene.gameVM; word: typed; Layout.fillWidth: true }
        ScoreView { gameVM: scene.gameVM; Layout.alignment: Qt.AlignHCenter }
        PlayedWords { gameVM: scene.gameVM; Layout.alignment: Qt.AlignHCenter }
    }
}
