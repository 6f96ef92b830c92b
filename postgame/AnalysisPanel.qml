import QtQuick
import QtQuick.Layouts
import Lexaro

// The frame of one analysis panel: a standard group box holding, centred and as wide as the
// section, the panel's title, its caption and then its content (the items declared inside).
// Every panel but the first stands one standard padding below the one before it; the first gives
// its title 2 points of top padding instead.
ColumnLayout {
    id: panel

    required property string title
    required property string caption
    property bool first: false
    default property alias content: body.data

    spacing: 0

    Item {
        Layout.preferredHeight: panel.first ? 0 : Theme.standardPadding
    }

    StandardGroupBox {
        Layout.fillWidth: true

        ColumnLayout {
            width: parent.width
            spacing: Theme.standardSpacing

            SubTitleName {
                objectName: "panelTitle"
                title: panel.title
                topPadding: panel.first ? 2 : 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            SubTitleCaption {
                objectName: "panelCaption"
                title: panel.caption
                bottomPadding: 1
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ColumnLayout {
                id: body
                objectName: "panelContent"
                spacing: Theme.standardSpacing
                Layout.fillWidth: true
            }
        }
    }
}
