import QtQuick
import QtQuick.Controls
import Lexaro

// A sheet bound to a Boolean of the presenting screen. Bind the flag in and write it back when the
// sheet goes away, which is the binding's other half:
//     Sheet { isPresented: screen.isShowingHelp; onDismissed: screen.isShowingHelp = false
//             content: Component { HowToPlayPopup { gameVM: screen.gameVM } } }
// Every showing builds `content` afresh. A content item that declares `property var dismiss` gets
// the sheet's dismiss action in it; Escape and a press outside the sheet dismiss it too.
Popup {
    id: sheet

    property bool isPresented: false
    property Component content
    readonly property Item contentView: loader.item as Item

    signal dismissed()

    function dismiss() {
        close()
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 0
    // A page sheet leaves a strip of the presenting screen in view above it.
    topMargin: 44
    width: parent ? parent.width : 0
    height: parent ? parent.height - topMargin : 0
    x: 0
    y: topMargin
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Escape reaches a popup only while it holds the focus.
    focus: true

    onIsPresentedChanged: isPresented ? open() : close()
    Component.onCompleted: if (isPresented) open()
    // Tells the presenting screen as the sheet starts to go, whatever closed it.
    onAboutToHide: if (isPresented) dismissed()

    background: Rectangle {
        color: "#1c1c1e"
        radius: 10
    }

    contentItem: ComponentLoader {
        id: loader
        active: sheet.visible
        sourceComponent: sheet.content
        onLoaded: {
            // A content that declares `dismiss` gets the sheet's; any content may be shown, so it
            // is looked up by name.
            const action = "dismiss"
            if (item[action] !== undefined)
                item[action] = () => sheet.dismiss()
        }
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: sheet.topMargin; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }
}
