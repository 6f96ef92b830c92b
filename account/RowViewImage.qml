import QtQuick
import QtQuick.Layouts
import Lexaro

// The "Flag" row of the settings and the edit-profile list: the flag named by the stored country.
RowLayout {
    required property string country

    Layout.fillWidth: true
    Text {
        text: "Flag"
        color: Theme.primaryLabel
        font.pixelSize: 17
    }
    Item { Layout.fillWidth: true }
    FlagImage {
        objectName: "rowFlag"
        Layout.preferredWidth: 33
        Layout.preferredHeight: 25
        code: parent.country.toLowerCase()
    }
}
