import QtQuick
import QtQuick.Controls
import Lexaro

// The join button's style: as much of its container as fits in 330 by 100 points, centred in it,
// on "DarkBG" while pressed and "DarkBGDarker" otherwise, with rounded corners.
AbstractButton {
    id: button

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: parent ? Math.min(parent.width, 330) : 330
    height: parent ? Math.min(parent.height, 100) : 100
    padding: 0

    background: Rectangle {
        radius: 12
        color: button.down ? Theme.darkBG : Theme.darkBGDarker
    }
}
