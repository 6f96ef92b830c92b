import QtQuick
import Lexaro

// One verdict popup: a 200 x 60 rounded box with a 4-point border and one line of text.
Item {
    id: popup

    required property LexaroVM gameVM
    required property color bGColor
    required property color borderColor
    required property color textColor
    required property string textContent
    required property int points
    required property string word

    // The word with its points when there are both, otherwise the fixed text.
    readonly property string shownText: word === "" ? textContent
        : points !== 0 ? word.toLowerCase() + " for " + points + " pts!"
        : textContent

    width: 200
    height: 60

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: popup.bGColor
    }

    // The stroke is centred on the box's edge, half of it outside.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: 7
        color: "transparent"
        border.color: popup.borderColor
        border.width: 4
    }

    Text {
        objectName: "popupText"
        anchors.centerIn: parent
        text: popup.shownText
        textFormat: Text.PlainText
        color: popup.textColor
        font.pixelSize: 17
    }
}
