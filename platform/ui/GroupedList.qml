import QtQuick
import QtQuick.Controls
import Lexaro

// A scrolling list in the grouped style: GroupedSections stacked on the grouped background.
//     GroupedList {
//         GroupedSection { header: "Gameplay"
//             GroupedRow { text: "How to play"; disclosure: true; onClicked: ... }
//             GroupedRow { text: "Auto join games"; Switch { ... } } } }
Flickable {
    id: list

    default property alias sections: column.data

    contentHeight: column.implicitHeight + 2 * Theme.standardPadding
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator { }

    Column {
        id: column
        y: Theme.standardPadding
        width: list.width
        spacing: 2 * Theme.standardPadding
    }
}
