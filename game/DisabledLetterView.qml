import QtQuick
import QtQuick.Controls
import Lexaro

// A letter that cannot be used in this game: a blank gray tile that ignores taps.
AbstractButton {
    objectName: "DisabledLetterView"
    enabled: false
    implicitHeight: 46
    padding: 0
    leftInset: 2
    rightInset: 2

    background: Rectangle {
        radius: 5
        color: Theme.systemGray
    }
}
