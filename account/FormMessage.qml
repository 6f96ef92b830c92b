import QtQuick
import Lexaro

// A form's one-line outcome at full width: red for a failure, green for a success.
Text {
    property bool success: false

    color: success ? "#30d158" : Theme.systemRed
    font.pixelSize: 12
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
}
