import QtQuick
import Lexaro

// The player's name under the header, or a spinner while the player's record is being read.
Item {
    id: bar

    required property LexaroVM gameVM

    readonly property string username: gameVM.model.user.username
    readonly property bool loading: username === "loading..."
    readonly property Item shown: loading ? spinner as Item : name as Item

    // Both drawn 10 points higher than their place.
    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight - 10

    Spinner {
        id: spinner
        anchors.horizontalCenter: parent.horizontalCenter
        y: -10
        visible: bar.loading
        color: Theme.systemGray
    }

    Text {
        id: name
        objectName: "username"
        anchors.horizontalCenter: parent.horizontalCenter
        y: -10
        visible: !bar.loading
        text: bar.username
        textFormat: Text.PlainText
        font: Fonts.regular(14)
        color: Theme.systemGray
    }
}
