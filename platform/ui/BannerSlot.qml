import QtQuick
import Lexaro

// The banner at the bottom of a screen: a 50-point BannerAd, at most as wide as the window, shown
// while the shared banner rule holds (games played over the ad settings' count, ads switched on,
// and the ad-free period over). Place it last in the screen so that it lies over the content:
//     BannerSlot { gameVM: screen.gameVM; gamesVM: screen.gamesVM; statsVM: screen.statsVM }
Loader {
    id: slot

    required property LexaroVM gameVM
    required property PastGamesVM gamesVM
    required property StatsViewModel statsVM

    // Read again on every change of the live model, which moves each second, so the end of the
    // ad-free period shows without any other change.
    readonly property bool shown: {
        void gameVM.model
        return AppShell.shouldShowAds(statsVM.statsSummary.gamesPlayed, gamesVM.numGames, gamesVM.showAds,
                                      gameVM.timeAdsSkipped, gamesVM.secondsThreshhold)
    }

    objectName: "bannerSlot"
    active: shown
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: parent ? Math.min(parent.width, Window.width > 0 ? Window.width : parent.width) : 0
    height: 50
    sourceComponent: BannerAd {
        unitID: AppShell.bannerAdUnitId
    }
}
