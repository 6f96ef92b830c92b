import QtQuick
import QtQuick.Controls
import Lexaro

// A command key under the board: a gray key that shows its caption (or symbol) and acts only while
// the typing guard passes, then plays a medium impact. Outside a running game it is blank, and
// blank and blurred while the player has opted out of a running game.
AbstractButton {
    id: key

    required property TypedWord word
    required property LexaroVM gameVM
    property string caption
    // A system symbol shown in place of the caption.
    property string symbol
    // ENTER only: a submission is under way; the key shows a white spinner and still acts.
    property bool busy: false

    // The label variant: 1 busy, 2 labelled, 3 blank and blurred, 4 blank.
    readonly property int variant: busy ? 1
        : guard.passes ? 2
        : gameVM.model.optedIn === "false" && gameVM.model.gameTimeRemaining >= 1 ? 3 : 4

    // The key's effect, run when a tap passes the guard.
    signal triggered()

    implicitWidth: Math.max(captionText.implicitWidth, 46)
    implicitHeight: 46
    padding: 0
    opacity: down ? 0.5 : 1
    layer.enabled: variant === 3
    layer.effect: SoftBlur {}

    background: Rectangle {
        radius: 5
        color: Theme.letterGray
    }

    contentItem: Item {
        Spinner {
            anchors.centerIn: parent
            height: 30
            width: 30
            visible: key.variant === 1
            color: "white"
        }
        Text {
            id: captionText
            objectName: "caption"
            anchors.centerIn: parent
            visible: key.variant !== 1 && !(key.variant === 2 && key.symbol !== "")
            text: key.variant === 2 ? key.caption : ""
            font: Fonts.regular(17)
            color: "white"
        }
        SystemImage {
            objectName: "symbol"
            anchors.centerIn: parent
            visible: key.variant === 2 && key.symbol !== ""
            name: key.symbol
            color: "white"
            pointSize: 20
        }
    }

    TypingGuard {
        id: guard
        gameVM: key.gameVM
    }

    // A tap, or the key's counterpart on the keyboard.
    function tap() {
        if (!guard.passes)
            return
        triggered()
        Haptics.medium()
    }

    onClicked: tap()
}
