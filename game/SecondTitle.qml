import QtQuick
import Lexaro

// A title style: the title unchanged; callers add alignment, padding and frame.
Text {
    required property string title

    text: title
    textFormat: Text.PlainText
    font: Fonts.bold(36)
    color: Theme.primaryLabel
}
