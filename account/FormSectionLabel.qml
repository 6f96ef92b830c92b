import QtQuick
import Lexaro

// A caption at the leading edge of a form section.
Text {
    color: Theme.primaryLabel
    font: Fonts.bold(15)
    horizontalAlignment: Text.AlignLeft
}
