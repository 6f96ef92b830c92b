pragma ComponentBehavior: Bound
import QtQuick
import Lexaro

// The most-used-words box, built anew as loading or as loaded whenever the personal statistics'
// loading flag changes.
Item {
    id: wrapper

    required property string title
    required property StatsViewModel statsVM
    required property string userUid
    required property string uid

    // The shown box.
    readonly property alias item: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    ComponentLoader {
        id: loader
        anchors { left: parent.left; right: parent.right }
        sourceComponent: wrapper.statsVM.frequencyDataAnyLoading ? loading : loaded
    }

    Component {
        id: loading
        FrequencyChartChart {
            title: wrapper.title; statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid
            isLoaded: false
        }
    }
    Component {
        id: loaded
        FrequencyChartChart {
            title: wrapper.title; statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid
            isLoaded: true
        }
    }
}
