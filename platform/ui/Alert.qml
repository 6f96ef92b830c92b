import QtQuick
import QtQuick.Controls
import Lexaro

// An alert bound to a Boolean of the presenting screen: a title, a message and one button that
// closes it, pressed by Return or Enter too. Bind the flag in (with the screen's visibility, so the alert goes with its screen) and
// write it back when the alert goes:
//     Alert { isPresented: screen.showingAlert; onDismissed: screen.showingAlert = false
//             title: "Sent"; message: "Check your mail"; buttonText: "Got it!" }
Dialog {
    id: alert

    property bool isPresented: false
    property string message
    property string buttonText: "OK"

    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(270, parent ? parent.width - 32 : 270)
    modal: true
    dim: true
    padding: 16
    // Escape closes it as its one button does; a press outside does not.
    closePolicy: Popup.CloseOnEscape
    focus: true

    onIsPresentedChanged: isPresented ? open() : close()
    Component.onCompleted: if (isPresented) open()
    onClosed: if (isPresented) dismissed()

    background: Rectangle {
        radius: 14
        color: "#2c2c2e"
    }

    header: Text {
        objectName: "alertTitle"
        topPadding: 20
        leftPadding: 16
        rightPadding: 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: alert.title
        color: Theme.primaryLabel
        font.pixelSize: 17
        font.weight: Font.DemiBold
    }

    contentItem: Text {
        objectName: "alertMessage"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: alert.message
        color: Theme.primaryLabel
        font.pixelSize: 13
    }

    footer: AbstractButton {
        objectName: "alertButton"
        implicitHeight: 44
        focus: true
        onClicked: alert.close()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            color: "transparent"
            Rectangle {
                width: parent.width
                height: 1
                color: "#48484a"
            }
        }
        contentItem: Text {
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: alert.buttonText
            color: "#0a84ff"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
    }
}
