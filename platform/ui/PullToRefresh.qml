import QtQuick
import QtQuick.Controls
import Lexaro

// Pull-to-refresh for a Flickable: pulling its content down by at least `threshold` points and
// letting go emits `refresh()` once. A spinner shows over the top edge while the content is pulled
// down; the action is expected to return at once, so nothing waits for it. On a computer, F5 or
// Ctrl+R while the screen shows, and the mouse wheel turned on upwards at the top, pull too.
//     PullToRefresh { flickable: scroll; onRefresh: screen.refreshHome() }
Item {
    id: pull

    required property Flickable flickable
    property real threshold: 64

    signal refresh()

    // How far the content is pulled below its resting place, or the wheel turned on past the top.
    readonly property real distance: Math.max(wheelPull.distance, flickable
        ? Math.max(0, (flickable.originY - flickable.topMargin) - flickable.contentY) : 0)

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

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: pull.flickable !== null && pull.flickable.visible
        onActivated: pull.refresh()
    }

    // Over the list, it takes only the wheel turned upwards while the list is at its top; every other
    // turn, and every press, goes on to the list.
    MouseArea {
        id: wheelPull
        // Wheel units of one notch, as the wheel reports them.
        readonly property real notch: 120
        property real turned: 0
        readonly property real distance: turned / (2 * notch) * pull.threshold

        parent: pull.flickable
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            if (!pull.flickable.atYBeginning || wheel.angleDelta.y <= 0) {
                turned = 0
                wheel.accepted = false
                return
            }
            turned += wheel.angleDelta.y
            if (distance >= pull.threshold) {
                turned = 0
                pull.refresh()
            }
            settle.restart()
        }
        // A pull the wheel left short goes back, as a drag let go too early does.
        Timer {
            id: settle
            interval: 600
            onTriggered: wheelPull.turned = 0
        }
    }

    Connections {
        target: pull.flickable
        function onDraggingChanged() {
            if (!pull.flickable.dragging && pull.distance >= pull.threshold)
                pull.refresh()
        }
    }
}
