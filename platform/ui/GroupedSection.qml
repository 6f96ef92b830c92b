import QtQuick
import Lexaro

// One section of a GroupedList: an optional header in small grey capitals over its rows, which sit
// in one rounded box with a thin line between neighbours.
Column {
    id: section

    property string header
    default property alias rows: box.data

    width: parent ? parent.width : implicitWidth
    spacing: 6

    Text {
        objectName: "sectionHeader"
        visible: section.header !== ""
        x: 2 * Theme.standardPadding
        text: section.header.toUpperCase()
        color: Theme.systemGray
        font.pixelSize: 13
    }

    Rectangle {
        x: Theme.standardPadding
        width: section.width - 2 * Theme.standardPadding
        height: box.implicitHeight
        radius: 10
        color: Theme.secondarySystemBackground
        clip: true

        Column {
            id: box
            width: parent.width
        }
    }
}
