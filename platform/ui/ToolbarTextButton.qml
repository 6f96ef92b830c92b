import QtQuick
import QtQuick.Controls
import Lexaro

// A text button for a navigation bar's toolbar slots, e.g. "Done".
AbstractButton {
    id: button

    property color tint: Theme.purpleAccent

    implicitWidth: label.implicitWidth
    implicitHeight: 44
    contentItem: Text {
        id: label
        verticalAlignment: Text.AlignVCenter
        text: button.text
        color: button.tint
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }
}
