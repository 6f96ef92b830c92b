/*
 * Loads one rewarded ad through the platform ad service and keeps it in rewardedAd_ for
 * showRewardedAd. The ad gets a content delegate that only writes to the debug log. showRewardedAd
 * does nothing until a load has succeeded. When the player earns the reward, the code calls the
 * callable "updateTimeWatchedAd" with an empty list and passes any error to LexaroVM's error
 * printer.
 */
#include "app/ViewController2.h"

#include "app/AdViews.h"
#include "live/LexaroVM.h"
#include "platform/AppConstants.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <QPointer>

class ViewController2::ContentDelegate final : public platform::FullScreenContentDelegate {
public:
    void adDidFailToPresentFullScreenContent(const platform::AdError&) override {
        platform::debugLog(QStringLiteral("Ad did fail to present full screen content."));
    }
    void adWillPresentFullScreenContent() override {
        platform::debugLog(QStringLiteral("Ad will present full screen content."));
    }
    void adDidDismissFullScreenContent() override {
        platform::debugLog(QStringLiteral("Ad did dismiss full screen content."));
    }
};

// The delegate is a shared_ptr, so the loaded ad can hold it as well as this object.
ViewController2::ViewController2(QObject* parent)
    : QObject(parent), delegate_(std::make_shared<ContentDelegate>()) {}

ViewController2::~ViewController2() = default;

void ViewController2::loadRewardedAd() {
    platform::AdService* ads = platform::services().ads;
    if (!ads)
        return;
    const platform::AppConstants* constants = platform::services().constants;
    // Without constants, the load still runs with an empty unit id.
    const QString unitID = constants ? constants->rewardedAdUnitId : QString();
    ads->loadRewardedAd(
        unitID, platform::AdRequest{},
        [self = QPointer<ViewController2>(this)](std::shared_ptr<platform::RewardedAd> ad,
                                                 const std::optional<platform::AdError>& error) {
            if (!self)
                return;
            // An error or a null ad counts as a failure, and rewardedAd_ keeps whatever it held
            // before.
            if (error || !ad) {
                platform::debugLog(QStringLiteral("Failed to load rewarded ad with error: ") +
                                   (error ? error->localizedDescription : QString()));
                return;
            }
            self->rewardedAd_ = std::move(ad);
            platform::debugLog(QStringLiteral("Rewarded ad loaded."));
            self->rewardedAd_->setFullScreenContentDelegate(self->delegate_);
        });
}

void ViewController2::showRewardedAd(QObject* gameVM) {
    if (!rewardedAd_) {
        platform::debugLog(QStringLiteral("Ad wasn't ready"));
        return;
    }
    // Without a root view controller the ad is not shown and stays loaded.
    auto root = firstWindowRootViewController();
    if (!root)
        return;
    // The weak_ptr keeps the callback from holding the ad alive. If the ad is gone, the reward
    // read is skipped, but the server call is still made.
    std::weak_ptr<platform::RewardedAd> shown = rewardedAd_;
    rewardedAd_->present(std::move(root), [shown, heldVM = QPointer<QObject>(gameVM)] {
        // The reward's type and amount do not matter: the server grants a fixed ad-free time.
        if (auto ad = shown.lock())
            (void)ad->adReward();
        LexaroVM::functionsClient()
            .callable(QStringLiteral("updateTimeWatchedAd"))
            .call(docs::Value(docs::List{}),
                  [](const docs::Value&, const std::optional<platform::CallableError>& error) {
                      LexaroVM::printCountryUpdateError(error);
                  });
        platform::debugLog(QStringLiteral("rewarded!"));
    });
}
