import QtQuick
import Lexaro

// A letter worth points: a no-points tile with the points in a bubble 15 points right of and
// 20 points above its centre. Nothing clips the bubble, so it rises above the tile's top edge.
Item {
    id: root

    required property string letter
    required property string number
    required property TypedWord word
    required property LexaroVM gameVM
    property real sideInset: 2

    objectName: "PointsLetterView"
    implicitWidth: tile.implicitWidth
    implicitHeight: tile.implicitHeight

    function tap() {
        tile.tap()
    }

    NoPointsLetterView {
        id: tile
        anchors.fill: parent
        letter: root.letter
        word: root.word
        gameVM: root.gameVM
        sideInset: root.sideInset
    }

    NumberView {
        number: root.number
        x: root.width / 2 + 15 - width / 2
        y: root.height / 2 - 20 - height / 2
    }
}
