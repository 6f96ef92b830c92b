import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// A row of a GroupedSection: its `text` at the leading edge, then whatever the row holds (a switch,
// a value, a whole custom row), then a chevron when it leads to another page (`disclosure`).
// Only a row with a disclosure or `tappable` shows a press.
AbstractButton {
    id: row

    property bool disclosure: false
    property bool tappable: disclosure
    property color textColor: Theme.primaryLabel
    default property alias content: slot.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, layout.implicitHeight + 2 * 11)
    leftPadding: Theme.standardPadding
    rightPadding: Theme.standardPadding
    hoverEnabled: false

    background: Rectangle {
        color: row.tappable && row.pressed ? "#3a3a3c" : "transparent"
        Rectangle {
            visible: !row.Positioner.isFirstItem
            x: Theme.standardPadding
            width: parent.width - x
            height: 1
            color: "#38383a"
        }
    }

    contentItem: RowLayout {
        id: layout
        spacing: Theme.standardSpacing

        Text {
            visible: row.text !== ""
            Layout.fillWidth: true
            text: row.text
            color: row.textColor
            font.pixelSize: 17
            elide: Text.ElideRight
        }
        RowLayout {
            id: slot
            Layout.fillWidth: row.text === ""
            spacing: Theme.standardSpacing
        }
        SystemImage {
            visible: row.disclosure
            name: "chevron.forward"
            color: Theme.systemGray
            pointSize: 14
        }
    }
}
