import QtQuick
import Lexaro

// One fetched definition under its word, in small gray type, wrapping as needed.
Text {
    objectName: "wordDefinition"
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    rightPadding: 2 * Theme.standardPadding
    bottomPadding: 5
    font: Fonts.regular(13)
    color: Theme.systemGray
}
