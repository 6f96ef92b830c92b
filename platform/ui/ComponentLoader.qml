import QtQuick

// Shows the item made from `sourceComponent` while `active` holds, as a Loader does, and makes it
// anew when the component changes. Qt 6.4's Loader refuses every component of a file that declares
// `pragma ComponentBehavior: Bound` ("Cannot instantiate bound component outside its creation
// context"), so screens load through this one, which makes the item with createObject in the
// context the component was declared in. The item takes the loader's size, and a loader given no
// size takes the item's implicit size.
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
        if (old) {
            old.visible = false
            old.destroy()
        }
        if (!active || !sourceComponent)
            return
        const made = sourceComponent.createObject(loader)
        if (!made)
            return
        made.width = Qt.binding(() => loader.width)
        made.height = Qt.binding(() => loader.height)
        current.item = made
        loaded()
    }

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0

    onSourceComponentChanged: reload()
    onActiveChanged: reload()
    Component.onCompleted: {
        current.completed = true
        reload()
    }

    QtObject {
        id: current
        property bool completed: false
        property Item item: null
    }
}
