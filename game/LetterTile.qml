import QtQuick
import QtQuick.Controls
import Lexaro

// A letter tile of the board: the letter on its kind's colour; a tap appends the letter to the
// typed word and plays a light impact, under the typing guard of the live game.
AbstractButton {
    id: tile

    required property string letter
    required property TypedWord word
    required property LexaroVM gameVM
    property color fill: Theme.letterGray
    // The multiplier kinds draw a dashed border; a transparent colour draws none.
    property color dashColor: "transparent"
    property real sideInset: 2

    implicitWidth: label.implicitWidth + 2 * sideInset
    implicitHeight: 46
    padding: 0
    leftInset: sideInset
    rightInset: sideInset
    leftPadding: sideInset
    rightPadding: sideInset
    opacity: down ? 0.5 : 1

    background: Rectangle {
        radius: 5
        color: tile.fill

        DashedTileBorder {
            anchors.fill: parent
            visible: tile.dashColor.a > 0
            strokeColor: tile.dashColor
        }
    }

    contentItem: Text {
        id: label
        text: tile.letter
        textFormat: Text.PlainText
        font: Fonts.bold(18)
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    TypingGuard {
        id: guard
        gameVM: tile.gameVM
    }

    // A tap, or the letter's key on the keyboard.
    function tap() {
        if (!guard.passes)
            return
        word.text = word.text + letter
        Haptics.light()
    }

    onClicked: tap()
}
