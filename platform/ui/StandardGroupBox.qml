import QtQuick
import QtQuick.Controls
import Lexaro

// The platform's standard group box without a label: its one content item on the tertiary
// background (the secondary one would vanish on "DarkBG"), in a rounded box with the standard padding inside. The content sizes the box; give
// the content `width: parent.width` to make it as wide as the box.
Pane {
    id: box

    // The corner radius; a wide button's label asks for rounder corners.
    property real radius: 8

    padding: Theme.standardPadding

    background: Rectangle {
        color: Theme.tertiarySystemBackground
        radius: box.radius
    }
}
