import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexaro

// A confirmation dialog bound to a Boolean of the presenting screen: a title over one destructive
// action, in red, and Cancel. Choosing either, or a press outside, closes it and writes the flag back
// through `dismissed()`; only the action emits `confirmed()`. Bind `isPresented` to the screen's
// visibility too, so the dialog goes with its screen.
//     ConfirmationDialog { isPresented: screen.isPresentingConfirm; onDismissed: screen.isPresentingConfirm = false
//                          title: "Are you sure?"; actionText: "Log Out"; onConfirmed: authModel.signOut() }
Popup {
    id: dialog

    property bool isPresented: false
    property string title
    property string actionText

    signal confirmed()
    signal dismissed()

    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 8
    width: parent ? parent.width : 0
    x: 0
    y: parent ? parent.height - height : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Escape reaches a popup only while it holds the focus; it cancels, as Cancel does.
    focus: true

    onIsPresentedChanged: isPresented ? open() : close()
    Component.onCompleted: if (isPresented) open()
    onClosed: if (isPresented) dismissed()

    background: Item { }

    contentItem: ColumnLayout {
        spacing: 8

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: choices.implicitHeight
            radius: 14
            color: "#2c2c2e"

            ColumnLayout {
                id: choices
                width: parent.width
                spacing: 0

                Text {
                    objectName: "confirmationTitle"
                    visible: dialog.title !== ""
                    Layout.fillWidth: true
                    Layout.margins: 14
                    horizontalAlignment: Text.AlignHCenter
                    text: dialog.title
                    color: Theme.systemGray
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    visible: dialog.title !== ""
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: "#48484a"
                }
                DialogChoice {
                    objectName: "confirmationAction"
                    label: dialog.actionText
                    tint: Theme.systemRed
                    bold: false
                    onClicked: {
                        dialog.close()
                        dialog.confirmed()
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: cancel.implicitHeight
            radius: 14
            color: "#2c2c2e"

            DialogChoice {
                id: cancel
                objectName: "confirmationCancel"
                width: parent.width
                label: "Cancel"
                tint: "#0a84ff"
                bold: true
                onClicked: dialog.close()
            }
        }
    }

    component DialogChoice: AbstractButton {
        id: choice
        property string label
        property color tint
        property bool bold
        Layout.fillWidth: true
        implicitHeight: 56
        contentItem: Text {
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: choice.label
            color: choice.tint
            font.pixelSize: 20
            font.weight: choice.bold ? Font.DemiBold : Font.Normal
        }
    }
}
