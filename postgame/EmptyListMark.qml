import QtQuick
import Lexaro

// What an analysis list shows when it holds nothing: the "xmark" symbol, 1 point below the caption,
// centred in the width it is given.
Item {
    objectName: "emptyListMark"
    implicitWidth: mark.implicitWidth
    implicitHeight: mark.implicitHeight + 1

    SystemImage {
        id: mark
        x: (parent.width - width) / 2
        y: 1
        name: "xmark"
        color: Theme.primaryLabel
    }
}
