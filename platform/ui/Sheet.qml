import QtQuick
import QtQuick.Controls
import Lexaro

// A sheet bound to a Boolean of the presenting screen. Bind the flag in and write it back when the
// sheet goes away, which is the binding's other half:
//     Sheet { isPresented: screen.isShowingHelp; onDismissed: screen.isShowingHelp = false
//             content: Component { HowToPlayPopup { gameVM: screen.gameVM } } }
// Every showing builds `content` afresh. A content item that declares `property var dismiss` gets
// the sheet's dismiss action in it; Escape dismisses it too.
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
    // Over the whole window: a strip of the presenting screen above the sheet would show that
    // screen's title cut in half, or its navigation bar stacked over the sheet's own.
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Escape reaches a popup only while it holds the focus.
    focus: true

    onIsPresentedChanged: isPresented ? open() : close()
    Component.onCompleted: if (isPresented) open()
    // Tells the presenting screen as the sheet starts to go, whatever closed it.
    onAboutToHide: if (isPresented) dismissed()

    background: Rectangle {
        color: "#1c1c1e"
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
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }
}
