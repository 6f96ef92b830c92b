import QtQuick
import QtQuick.Controls
import Lexaro

// Pull-to-refresh for a Flickable: pulling its content down by at least `threshold` points and
// letting go emits `refresh()` once. A spinner shows over the top edge while the content is pulled
// down; the action is expected to return at once, so nothing waits for it.
//     PullToRefresh { flickable: scroll; onRefresh: screen.refreshHome() }
Item {
    id: pull

    required property Flickable flickable
    property real threshold: 64

    signal refresh()

    // How far the content is pulled below its resting place.
    readonly property real distance: flickable
        ? Math.max(0, (flickable.originY - flickable.topMargin) - flickable.contentY) : 0

    x: flickable ? flickable.x + (flickable.width - width) / 2 : 0
    y: flickable ? flickable.y + 8 : 0
    width: indicator.implicitWidth
    height: indicator.implicitHeight
    visible: distance > 0
    opacity: Math.min(1, distance / threshold)

    Spinner {
        id: indicator
        color: Theme.systemGray
    }

    Connections {
        target: pull.flickable
        function onDraggingChanged() {
            if (!pull.flickable.dragging && pull.distance >= pull.threshold)
                pull.refresh()
        }
    }
}
