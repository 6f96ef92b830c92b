import QtQuick
import Lexaro

// The three lines of a past game's row: its score and how long ago it was played, its best word,
// and the place among the game's players. Texts in the default body font.
Column {
    id: lines

    required property gameObject game
    // The age of the game as the row words it.
    required property string ageText
    // "Best word: " on the player's own rows and every profile, "Your best word: " on another
    // player's history.
    property string bestWordLead: "Best word: "

    spacing: 2

    Item {
        width: lines.width
        height: Math.max(scoreText.implicitHeight, ageLabel.implicitHeight)
        Text {
            id: scoreText
            objectName: "scoreText"
            anchors.verticalCenter: parent.verticalCenter
            text: "Score: " + lines.game.score
            font.pixelSize: 17
            font.weight: Font.ExtraBold
            color: Theme.primaryLabel
        }
        Text {
            id: ageLabel
            objectName: "ageText"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            text: lines.ageText
            font.pixelSize: 17
            color: Theme.primaryLabel
        }
    }
    Text {
        objectName: "bestWordText"
        width: lines.width
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: lines.bestWordLead + lines.game.yourTopWord + " for " + lines.game.yourTopWordValue + " points"
        font.pixelSize: 17
        color: Theme.primaryLabel
    }
    Text {
        objectName: "placeText"
        text: Figures.ordinal(lines.game.rank) + " of " + lines.game.totalPlayers
        font.pixelSize: 17
        color: Theme.primaryLabel
    }
}
