import QtQuick
import Lexaro

// The rating box, built anew as loading or as loaded whenever the rating history's loading flag
// changes, so every loaded history gets a fresh chart that sizes its window again.
Item {
    id: wrapper

    required property string title
    required property LeaderboardVM leaderboardVM
    required property StatsViewModel statsVM
    required property string userUid
    required property string uid

    // The shown box.
    readonly property alias item: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        anchors { left: parent.left; right: parent.right }
        sourceComponent: wrapper.statsVM.ratingsToGraphLoading ? loading : loaded
    }

    Component {
        id: loading
        StatViewRatingChartChart {
            title: wrapper.title; gameNum: 1; minimumSlider: 1; maxLength: 100; steps: 1
            statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid
            isLoaded: false
        }
    }
    Component {
        id: loaded
        StatViewRatingChartChart {
            title: wrapper.title; gameNum: 1; minimumSlider: 1; maxLength: 100; steps: 1
            statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid
            isLoaded: true
        }
    }
}
