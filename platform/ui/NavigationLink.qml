import QtQuick
import Lexaro

// A push bound to a Boolean: while `isActive` holds, `destination` is pushed onto the nearest
// NavigationStack above the link. Bind the flag in and write it back when the player pops the page,
// which is the binding's other half:
//     NavigationLink { isActive: view.isShowingDetailView; onDeactivated: view.isShowingDetailView = false
//                      destination: Component { PostGameStats { ... } } }
// When `isActive` turns false, or the link itself goes away, the page is taken off without a signal.
Item {
    id: link

    property bool isActive: false
    property Component destination
    // Initial values for the pushed page, read when it is pushed: a map, or a function giving one.
    property var destinationProperties
    // The page this link has on the stack, if any.
    property Item pushedPage: null

    signal deactivated()

    function findStack() {
        for (let p = parent; p; p = p.parent) {
            if (p.isNavigationStack === true)
                return p
        }
        return null
    }

    property NavigationStack stack: null

    function sync() {
        if (!stack)
            stack = findStack()
        if (!stack)
            return
        if (isActive && !pushedPage && destination) {
            const properties = typeof destinationProperties === "function" ? destinationProperties()
                                                                            : destinationProperties
            pushedPage = stack.push(destination, properties)
        }
        else if (!isActive && pushedPage) {
            const leaving = pushedPage
            pushedPage = null
            stack.remove(leaving)
        }
    }

    width: 0
    height: 0
    onIsActiveChanged: sync()
    onParentChanged: sync()
    Component.onCompleted: sync()
    Component.onDestruction: {
        if (pushedPage && stack)
            stack.remove(pushedPage)
    }

    Connections {
        target: link.stack
        function onPopped(popped) {
            if (popped !== link.pushedPage || popped === null)
                return
            link.pushedPage = null
            link.deactivated()
        }
    }
}
