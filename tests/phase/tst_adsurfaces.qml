import QtQuick
import QtTest
import Lexaro
import PhaseTest

Item {
    id: root
    width: 390
    height: 844

    Component { id: standIn; GameVMStandIn {} }
    Component { id: holder; ViewController2 {} }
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
            const vm = createTemporaryObject(standIn, root)
            const ads = createTemporaryObject(holder, root)
            PhaseTest.clearLog()
            PhaseTest.clearCalls()
            ads.showRewardedAd(vm)
            compare(PhaseTest.log(), ["Ad wasn't ready"])
            compare(overlay(), null)

            ads.loadRewardedAd()
            tryVerify(() => PhaseTest.log().includes("Rewarded ad loaded."))
            ads.showRewardedAd(vm)
            const shown = overlay()
            verify(shown)
            compare(shown.width, root.Window.window.width)
            tryVerify(() => PhaseTest.log().includes("Ad will present full screen content."))
            compare(findChild(shown, "countdownText").text, "Reward in 5 s")

            PhaseTest.advance(4000)
            compare(findChild(shown, "countdownText").text, "Reward in 1 s")
            compare(PhaseTest.callNames(), [])
            PhaseTest.advance(1000)
            compare(findChild(shown, "countdownText").text, "Reward earned")
            compare(PhaseTest.callNames(), ["updateTimeWatchedAd"])
            verify(PhaseTest.callHadEmptyList(0))
            verify(PhaseTest.log().includes("rewarded!"))

            mouseClick(findChild(shown, "closeButton"))
            tryVerify(() => overlay() === null)
            tryVerify(() => PhaseTest.log().includes("Ad did dismiss full screen content."))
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
