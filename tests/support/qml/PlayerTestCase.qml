import QtQuick
import QtTest

// A TestCase whose taps land where a player's would: on the item as it is laid out, in view.
// Positioners, layouts and lists place their children in the polish before the next frame, so a
// position read as soon as a model has changed can be one that layout is about to move.
TestCase {
    id: testCase

    // The item and every item above it, nearest first.
    function lineage(item) {
        const items = []
        for (let p = item; p; p = p.parent)
            items.push(p)
        return items
    }

    // Waits until `item` and every item above it have been polished: their children are where the
    // next frame draws them.
    function waitForLayout(item) {
        for (;;) {
            const pending = lineage(item).find(p => isPolishScheduled(p))
            if (pending === undefined)
                return
            verify(waitForItemPolished(pending), "layout of " + pending + " above " + item + " never ran")
        }
    }

    function isFlickable(p) {
        return p.contentItem !== undefined && p.contentY !== undefined && p.flickableDirection !== undefined
    }

    // Taps `item` at (x, y) of its own (its centre by default) as a player would: once it is laid out,
    // each Flickable above it scrolled so that the point is in view. Fails, saying where, when the
    // point is outside the window or outside a list's visible part.
    function tap(item, x, y) {
        verify(item !== null && item !== undefined, "an item to tap")
        x = x === undefined ? item.width / 2 : x
        y = y === undefined ? item.height / 2 : y
        waitForLayout(item)
        const flickables = lineage(item.parent).filter(isFlickable)
        for (const p of flickables) {
            const at = item.mapToItem(p.contentItem, x, y)
            p.contentX = Math.max(0, Math.min(at.x - p.width / 2, p.contentWidth - p.width))
            p.contentY = Math.max(0, Math.min(at.y - p.height / 2, p.contentHeight - p.height))
        }
        // Scrolling moves a list's delegates in its next polish.
        waitForLayout(item)
        for (const p of flickables) {
            const at = item.mapToItem(p, x, y)
            verify(at.x >= 0 && at.y >= 0 && at.x < p.width && at.y < p.height,
                   "the tap on " + item + " at (" + x + ", " + y + ") falls at (" + at.x + ", " + at.y
                   + ") outside the visible " + p.width + "x" + p.height + " of " + p)
        }
        const scene = lineage(item).pop()
        const at = item.mapToItem(scene, x, y)
        verify(at.x >= 0 && at.y >= 0 && at.x < scene.width && at.y < scene.height,
               "the tap on " + item + " at (" + x + ", " + y + ") falls at (" + at.x + ", " + at.y
               + ") outside the " + scene.width + "x" + scene.height + " window")
        mouseClick(item, x, y)
    }
}
