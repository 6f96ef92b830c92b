import QtQuick
import QtQuick.Layouts
import Lexaro

// The board's three rows of live tiles, without the join control: for screens that show a board.
ColumnLayout {
    id: board

    required property var row1keys
    required property var row2keys
    required property var row3keys
    required property TypedWord word
    required property LexaroVM gameVM

    spacing: Theme.standardSpacing

    // Taps the tile of `letter`, as a tap on it would.
    function tapLetter(letter) {
        row1.tapLetter(letter)
        row2.tapLetter(letter)
        row3.tapLetter(letter)
    }

    LetterRowView { id: row1; rowkeys: board.row1keys; word: board.word; gameVM: board.gameVM; Layout.fillWidth: true }
    LetterRowView { id: row2; rowkeys: board.row2keys; word: board.word; gameVM: board.gameVM; Layout.fillWidth: true }
    LetterRowView { id: row3; rowkeys: board.row3keys; word: board.word; gameVM: board.gameVM; Layout.fillWidth: true }
}
