import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Lexaro

// A navigation container: a bar over a stack of pages. The bar shows a back control while a page
// is pushed, the top page's `navigationTitle` inline in the middle, its `leadingToolbar` (a
// Component) at the leading end, after the back control, and its `trailingToolbar` at the trailing
// end; a page with `navigationBarHidden: true` shows no bar.
// NavigationLink pushes onto the nearest stack above it; `popped(page)` tells which page left.
Item {
    id: navigation

    readonly property bool isNavigationStack: true
    property alias initialItem: stack.initialItem
    readonly property alias currentItem: stack.currentItem
    readonly property alias depth: stack.depth
    // True while a push's transition runs.
    readonly property alias busy: stack.busy
    // Off in tests and wherever a push must take effect at once.
    property bool animated: true
    property color tint: "#0a84ff"

    signal popped(Item page)

    function push(page, properties) {
        return properties === undefined ? stack.push(page) : stack.push(page, properties)
    }

    // Pages leave at once: a StackView swallows every tap on its pages while a transition runs,
    // so an animated pop left the page below dead to taps for the length of the animation.
    // The back control's action: pops the top page.
    function pop() {
        if (stack.depth < 2)
            return
        const page = stack.currentItem
        // Popping to null would pop down to the first page, so name the page below.
        stack.pop(stack.get(stack.depth - 2, StackView.DontLoad), StackView.Immediate)
        popped(page)
    }

    // Takes `page` and every page above it off the stack, without telling `popped`.
    function remove(page) {
        for (let i = stack.depth - 1; i > 0; --i) {
            if (stack.get(i, StackView.DontLoad) === page) {
                stack.pop(stack.get(i - 1, StackView.DontLoad), StackView.Immediate)
                return
            }
        }
    }

    // A page may declare these; any page may be pushed, so they are looked up by name.
    function pageValue(name, fallback) {
        const value = currentItem ? currentItem[name] : undefined
        return value !== undefined ? value : fallback
    }
    readonly property string currentTitle: pageValue("navigationTitle", "")
    readonly property var currentToolbar: pageValue("trailingToolbar", null)
    readonly property var currentLeadingToolbar: pageValue("leadingToolbar", null)
    readonly property bool barShown: pageValue("navigationBarHidden", false) !== true
                                     && (depth > 1 || currentTitle !== "" || currentToolbar !== null
                                         || currentLeadingToolbar !== null)

    Item {
        id: bar
        objectName: "navigationBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: navigation.barShown ? 44 : 0
        visible: navigation.barShown
        z: 1

        AbstractButton {
            id: backButton
            objectName: "backButton"
            visible: navigation.depth > 1
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            onClicked: navigation.pop()
            contentItem: RowLayout {
                spacing: 3
                Shape {
                    implicitWidth: 12
                    implicitHeight: 20
                    ShapePath {
                        strokeColor: navigation.tint
                        strokeWidth: 3
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: 10; startY: 2
                        PathLine { x: 2; y: 10 }
                        PathLine { x: 10; y: 18 }
                    }
                }
                Text { text: "Back"; color: navigation.tint; font.pixelSize: 17 }
            }
        }

        ComponentLoader {
            id: leading
            objectName: "leadingToolbar"
            anchors {
                left: backButton.visible ? backButton.right : parent.left
                leftMargin: backButton.visible ? 8 : 16
                verticalCenter: parent.verticalCenter
            }
            sourceComponent: navigation.currentLeadingToolbar
        }

        // Centred in the bar when it fits there, otherwise in the room the bar's items leave.
        Text {
            objectName: "navigationTitle"
            readonly property real roomStart: leading.item ? leading.x + leading.width + 8
                                              : backButton.visible ? backButton.x + backButton.width + 8 : 16
            readonly property real roomEnd: trailing.item ? trailing.x - 8 : parent.width - 16
            width: Math.min(implicitWidth, roomEnd - roomStart)
            x: Math.min(Math.max((parent.width - width) / 2, roomStart), roomEnd - width)
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: navigation.currentTitle
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }

        ComponentLoader {
            id: trailing
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            sourceComponent: navigation.currentToolbar
        }
    }

    // The computer's ways back, wherever the back control shows: Alt+Left and the mouse's back button.
    Shortcut {
        sequence: "Alt+Left"
        enabled: backButton.visible
        onActivated: navigation.pop()
    }
    // Over the pages, since a page's Flickable would take the button's press for itself; every
    // other button, and the wheel, goes on to the page.
    MouseArea {
        anchors.fill: parent
        z: 2
        acceptedButtons: Qt.BackButton
        enabled: backButton.visible
        onClicked: navigation.pop()
    }

    StackView {
        id: stack
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        clip: true
    }

    states: State {
        when: !navigation.animated
        PropertyChanges {
            target: stack
            pushEnter: null; pushExit: null; popEnter: null; popExit: null
            replaceEnter: null; replaceExit: null
        }
    }
}
