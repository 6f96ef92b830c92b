import QtQuick

// Shows the item made from `sourceComponent` while `active` holds, as a Loader does, and makes it
// anew when the component changes. Qt 6.4's Loader refuses every component of a file that declares
// `pragma ComponentBehavior: Bound` ("Cannot instantiate bound component outside its creation
// context"), so screens load through this one, which makes the item with createObject in the
// context the component was declared in. Sizes follow Loader's rule: a loader given a size gives it
// to its item and asks for the item's implicit size, and a loader given none takes the item's size.
Item {
    id: loader

    property Component sourceComponent
    property bool active: true
    readonly property Item item: current.item

    signal loaded()

    function reload() {
        if (!current.completed)
            return
        const old = current.item
        current.item = null
        // Marked for deletion first, the item and everything it owns stop evaluating bindings, so
        // none of them reads an object that goes before it; hidden and unparented, it leaves the
        // screen at once, though it is deleted only once control returns to the event loop.
        if (old) {
            old.destroy()
            old.visible = false
            old.parent = null
        }
        if (!active || !sourceComponent)
            return
        // Empty, a loader without a size of its own is 0 by 0.
        const made = sourceComponent.createObject(loader)
        if (!made)
            return
        if (width !== 0) {
            current.widthGiven = true
            made.width = width
        }
        if (height !== 0) {
            current.heightGiven = true
            made.height = height
        }
        current.item = made
        loaded()
    }

    // Given a size, the loader asks for what its item asks for, not for the size it gave: a layout
    // would otherwise see its own allocation come back as a new wish and lay out again each time.
    implicitWidth: item ? (current.widthGiven ? item.implicitWidth : item.width) : 0
    implicitHeight: item ? (current.heightGiven ? item.implicitHeight : item.height) : 0
    // A loader without a size of its own always has its item's, so a difference is a size given.
    onWidthChanged: {
        if (item && width !== item.width) {
            current.widthGiven = true
            item.width = width
        }
    }
    onHeightChanged: {
        if (item && height !== item.height) {
            current.heightGiven = true
            item.height = height
        }
    }

    onSourceComponentChanged: reload()
    onActiveChanged: reload()
    Component.onCompleted: {
        current.completed = true
        reload()
    }
    // Marks the item for deletion before the loader's own deletion takes it apart piece by piece.
    Component.onDestruction: {
        if (current.item)
            current.item.destroy()
    }

    QtObject {
        id: current
        property bool completed: false
        property Item item: null
        // Set once the loader is seen with a size its item did not give it.
        property bool widthGiven: false
        property bool heightGiven: false
    }
}
