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

    // Unbound on purpose, and so exempt from the unqualified-access lint: built from bound
    // components, this box no longer left the profile tappable in its screen tests (Qt 6.4).
    Component {
        id: loading
        StatViewRatingChartChart {
            title: wrapper.title; gameNum: 1; minimumSlider: 1; maxLength: 100; steps: 1 // qmllint disable unqualified
            statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid // qmllint disable unqualified
            isLoaded: false
        }
    }
    Component {
        id: loaded
        StatViewRatingChartChart {
            title: wrapper.title; gameNum: 1; minimumSlider: 1; maxLength: 100; steps: 1 // qmllint disable unqualified
            statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid // qmllint disable unqualified
            isLoaded: true
        }
    }
}
