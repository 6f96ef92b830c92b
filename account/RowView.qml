import QtQuick
import QtQuick.Layouts
import Lexaro

// The "Username" row of the settings and the edit-profile list.
RowLayout {
    required property string username

    Layout.fillWidth: true
    Text {
        text: "Username"
        color: Theme.primaryLabel
        font.pixelSize: 17
    }
    Item { Layout.fillWidth: true }
    Text {
        objectName: "rowUsername"
        text: parent.username
        color: Theme.primaryLabel
        font.pixelSize: 17
    }
}
