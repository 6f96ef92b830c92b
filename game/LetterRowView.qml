pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Lexaro

// One board row: its tiles side by side sharing the row's width equally, separated only by their
// own side insets, the whole row inset by 1 point above and below and 3 points at each side.
Item {
    id: row

    required property var rowkeys
    required property TypedWord word
    required property LexaroVM gameVM

    implicitWidth: tiles.implicitWidth + 6
    implicitHeight: tiles.implicitHeight + 2

    // Taps the tile of `letter` when this row holds it.
    function tapLetter(letter) {
        for (let i = 0; i < tileRepeater.count; ++i) {
            const tile = tileRepeater.itemAt(i) as TileForKey
            if (tile && tile.key.letter === letter)
                tile.tap()
        }
    }

    RowLayout {
        id: tiles
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        anchors.leftMargin: 3
        anchors.rightMargin: 3
        spacing: 0

        Repeater {
            id: tileRepeater
            model: row.rowkeys

            TileForKey {
                required property var modelData

                key: modelData
                word: row.word
                gameVM: row.gameVM
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                Layout.minimumHeight: 46
            }
        }
    }
}
