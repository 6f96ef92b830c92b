import QtQuick
import QtQuick.Controls
import Lexaro

// The platform's standard group box without a label: its one content item on the secondary
// background, in a rounded box with the standard padding inside. The content sizes the box; give
// the content `width: parent.width` to make it as wide as the box.
Pane {
    padding: Theme.standardPadding

    background: Rectangle {
        color: Theme.secondarySystemBackground
        radius: 8
    }
}
