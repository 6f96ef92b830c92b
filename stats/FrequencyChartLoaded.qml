pragma ComponentBehavior: Bound
import QtQuick
import Lexaro

// The best-word box, built anew as loading or as loaded whenever the personal statistics' loading
// flag changes, so the loaded box starts with fresh state.
Item {
    id: wrapper

    required property string title
    required property StatsViewModel statsVM
    required property string userUid
    required property string uid
    required property LeaderboardVM leaderboardVM
    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property ViewController2 ads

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
        TopWordChart {
            title: wrapper.title; statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid
            isLoaded: false
            leaderboardVM: wrapper.leaderboardVM; gameVM: wrapper.gameVM; gamesVM: wrapper.gamesVM; ads: wrapper.ads
        }
    }
    Component {
        id: loaded
        TopWordChart {
            title: wrapper.title; statsVM: wrapper.statsVM; userUid: wrapper.userUid; uid: wrapper.uid
            isLoaded: true
            leaderboardVM: wrapper.leaderboardVM; gameVM: wrapper.gameVM; gamesVM: wrapper.gamesVM; ads: wrapper.ads
        }
    }
}
