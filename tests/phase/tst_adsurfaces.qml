import QtQuick
import QtTest
import Lexaro
import LexaroTest

Item {
    id: root
    width: 390
    height: 844

    Component { id: banner; BannerAd { unitID: "test-banner" } }

    TestCase {
        name: "AdSurfaces"
        when: windowShown

        function overlay() {
            const items = root.Window.window.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                if (items[i].ad !== undefined)
                    return items[i]
            }
            return null
        }

        function test_rewardedAdInTheWindow() {
            const vm = TestEnv.gameVM
            const ads = TestEnv.ads
            TestEnv.clearLog()
            TestEnv.markCalls()
            ads.showRewardedAd(vm)
            compare(TestEnv.log(), ["Ad wasn't ready"])
            compare(overlay(), null)

            ads.loadRewardedAd()
            tryVerify(() => TestEnv.log().includes("Rewarded ad loaded."))
            ads.showRewardedAd(vm)
            const shown = overlay()
            verify(shown)
            compare(shown.width, root.Window.window.width)
            tryVerify(() => TestEnv.log().includes("Ad will present full screen content."))
            compare(findChild(shown, "countdownText").text, "Reward in 5 s")

            TestEnv.advance(4000)
            compare(findChild(shown, "countdownText").text, "Reward in 1 s")
            compare(TestEnv.callNames(), [])
            TestEnv.advance(1000)
            compare(findChild(shown, "countdownText").text, "Reward earned")
            compare(TestEnv.callNames(), ["updateTimeWatchedAd"])
            const call = TestEnv.calls()[0]
            verify(call.hasData && Array.isArray(call.data) && call.data.length === 0, "called with an empty list")
            verify(TestEnv.log().includes("rewarded!"))

            mouseClick(findChild(shown, "closeButton"))
            tryVerify(() => overlay() === null)
            tryVerify(() => TestEnv.log().includes("Ad did dismiss full screen content."))
        }

        function test_bannerShowsTheHouseAd() {
            const placement = createTemporaryObject(banner, root)
            compare(placement.width, 320)
            compare(placement.height, 50)
            const image = findChild(placement, "bannerImage")
            tryCompare(image, "status", Image.Ready)
            compare(image.source.toString(), "qrc:/resources/ads/house-banner.png")
        }
    }
}
