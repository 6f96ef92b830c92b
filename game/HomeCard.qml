import QtQuick
import QtQuick.Controls
import Lexaro

// One card of the home screen: its content in the toolkit's group box look, stretched to the box's
// width, with the standard padding on the left, right and above (and `extraBottomPadding` below),
// framed to at most `maxWidth` and then padded 5 more points on each side. With `clickable` the
// whole box is a button.
Item {
    id: card

    property real maxWidth: 800
    property real extraBottomPadding: 0
    property bool clickable: false
    // The group box's own inner padding and fill in the dark appearance.
    property real contentPadding: Theme.standardPadding
    property color fill: "#2c2c2e"
    readonly property real contentWidth: box.width - 2 * contentPadding
    default property alias content: column.data

    signal clicked()

    width: parent ? parent.width : 0
    implicitHeight: Theme.standardPadding + box.height + extraBottomPadding

    Rectangle {
        id: box
        objectName: "cardBox"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Theme.standardPadding
        width: Math.max(0, Math.min(card.width - 10, card.maxWidth) - 2 * Theme.standardPadding)
        height: column.implicitHeight + 2 * card.contentPadding
        radius: 8
        color: card.fill

        Column {
            id: column
            x: card.contentPadding
            y: card.contentPadding
            width: card.contentWidth
            spacing: Theme.standardSpacing
        }

        AbstractButton {
            objectName: "cardButton"
            anchors.fill: parent
            visible: card.clickable
            onClicked: card.clicked()
        }
    }
}
