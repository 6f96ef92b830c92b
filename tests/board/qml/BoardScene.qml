import QtQuick
import QtQuick.Layouts
import Lexaro
import LexaroTest

// The board of a running game on a fixed letter map, as the game screen stacks it; rendered to a
// PNG by board_screenshot. `joining` shows the board of a player who is not in the game.
Rectangle {
    id: scene

    property bool joining: false

    width: 390
    height: 844
    color: Theme.darkBG

    readonly property var letters: ({
        Q: "1", W: "disabled", E: "0", R: "2", T: "trippled", Y: "disabled", U: "0", I: "0", O: "1", P: "3",
        A: "0", S: "1", D: "doubled", F: "disabled", G: "2", H: "0", J: "disabled", K: "3", L: "1",
        Z: "disabled", X: "0", C: "1", V: "doubled", B: "0", N: "2", M: "1"
    })

    readonly property LexaroVM game: TestEnv.gameVM

    Component.onCompleted: {
        TestEnv.setModel({
            row1: game.keyboardRow1(scene.letters),
            row2: game.keyboardRow2(scene.letters),
            row3: game.keyboardRow3(scene.letters),
            gameTimeRemaining: 42,
            numberPlayers: 3,
            score: 61,
            optedIn: scene.joining ? "false" : "true",
            user: { username: "ann" },
            playedGamesArray: [
                { word: "quartz", points: 24, percent: 1, rank: 1 },
                { word: "dart", points: 17, percent: 2, rank: 4 },
                { word: "cord", points: 12, percent: 7, rank: 19 },
                { word: "ox", points: 8, percent: 15, rank: 41 },
                { word: "an", points: 2, percent: 60, rank: 160 }
            ]
        })
    }

    TypedWord { id: typed; text: "QUA" }

    ColumnLayout {
        width: parent.width
        spacing: Theme.standardSpacing

        TopBar { gameVM: scene.game; word: typed; Layout.fillWidth: true }
        UsernameBar { gameVM: scene.game; Layout.alignment: Qt.AlignHCenter }
        // Where the round-phase view shows the typed word.
        Text {
            text: typed.text
            font: Fonts.bold(42)
            color: Theme.primaryLabel
            Layout.alignment: Qt.AlignHCenter
            Layout.minimumHeight: 125
            verticalAlignment: Text.AlignVCenter
        }
        KeyboardView {
            row1keys: scene.game.model.row1
            row2keys: scene.game.model.row2
            row3keys: scene.game.model.row3
            word: typed
            gameVM: scene.game
            Layout.fillWidth: true
        }
        KeyboardButtons {
            gameVM: scene.game
            word: typed
            Layout.fillWidth: true
            Layout.topMargin: 1
            Layout.bottomMargin: 1
            Layout.leftMargin: 3
            Layout.rightMargin: 3
        }
        ScoreView { gameVM: scene.game; Layout.alignment: Qt.AlignHCenter }
        PlayedWords { gameVM: scene.game; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: "Only top 3 words count towards score"
            color: Theme.systemGray
            font.pixelSize: 12
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
