import QtQuick
import QtQuick.Controls
import Lexaro

// An activity spinner without a label, in the toolkit's look, drawn in one colour.
BusyIndicator {
    property color color: Theme.primaryLabel

    running: visible
    palette.dark: color
    palette.text: color
}
