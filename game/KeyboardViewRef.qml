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

    LetterRowView { rowkeys: board.row1keys; word: board.word; gameVM: board.gameVM; Layout.fillWidth: true }
    LetterRowView { rowkeys: board.row2keys; word: board.word; gameVM: board.gameVM; Layout.fillWidth: true }
    LetterRowView { rowkeys: board.row3keys; word: board.word; gameVM: board.gameVM; Layout.fillWidth: true }
}
