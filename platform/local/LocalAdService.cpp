/*
 * Serves house ads without a network. After a load the banner switches to one bundled image. The
 * rewarded ad shows an overlay through the root view controller and counts down once a second on
 * the installed Scheduler. It keeps itself alive through self_ until close() dismisses it.
 * Delegate callbacks and load results are queued to the event loop and never delivered inside the
 * call that caused them.
 */
#include "platform/local/LocalAdService.h"

#include "platform/Services.h"

#include <QCoreApplication>

namespace platform {

// Stops the countdown and takes the overlay down if the ad is destroyed while still shown.
LocalRewardedAd::~LocalRewardedAd() {
    countdown_.stop();
    if (root_)
        root_->dismissFullScreen(this);
}

AdReward LocalRewardedAd::adReward() const {
    return AdReward{QStringLiteral("ad-free time"), 1};
}

void LocalRewardedAd::setFullScreenContentDelegate(std::weak_ptr<FullScreenContentDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void LocalRewardedAd::present(std::shared_ptr<RootViewController> root,
                              std::function<void()> userDidEarnReward) {
    // Like a network's ad, a house ad is shown once; the next load brings a fresh one.
    if (used_)
        return failToPresent(1, QStringLiteral("Ad has already been used."));
    // Failure codes 2 and 3 leave used_ false, so the same ad may be presented again; only code 1
    // means it was spent.
    Scheduler* scheduler = services().scheduler;
    if (!root || !scheduler)
        return failToPresent(2, QStringLiteral("No window to present the ad from."));
    if (!root->presentFullScreen(kOverlayView, this))
        return failToPresent(3, QStringLiteral("The ad's overlay could not be shown."));

    used_ = true;
    root_ = std::move(root);
    // From here the ad owns itself, so a caller dropping its pointer does not end the overlay;
    // shared_from_this requires the ad to be held by a shared_ptr already.
    self_ = shared_from_this();
    onReward_ = std::move(userDidEarnReward);
    emit presentingChanged();
    tellDelegate([](FullScreenContentDelegate& d) { d.adWillPresentFullScreenContent(); });
    countdown_ = scheduler->startRepeating(1000, [this] { tick(); });
}

void LocalRewardedAd::tick() {
    // Guards against ticks after zero. Starting from 5, the fifth tick reaches 0, stops the timer
    // and pays the reward exactly once, because std::exchange clears onReward_.
    if (secondsRemaining_ <= 0)
        return;
    --secondsRemaining_;
    emit secondsRemainingChanged();
    if (secondsRemaining_ > 0)
        return;
    countdown_.stop();
    rewardEarned_ = true;
    emit rewardEarnedChanged();
    if (auto reward = std::exchange(onReward_, nullptr))
        reward();
}

void LocalRewardedAd::close() {
    if (!root_)
        return;
    countdown_.stop();
    // Dropping the callback forfeits a reward not yet earned.
    onReward_ = nullptr;
    std::exchange(root_, nullptr)->dismissFullScreen(this);
    emit presentingChanged();
    tellDelegate([](FullScreenContentDelegate& d) { d.adDidDismissFullScreenContent(); });
    // close() may run from the overlay's own button: let go of the ad only after this turn.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [keep = std::exchange(self_, nullptr)] {}, Qt::QueuedConnection);
}

void LocalRewardedAd::failToPresent(int code, const QString& description) {
    tellDelegate([error = AdError{code, description}](FullScreenContentDelegate& d) {
        d.adDidFailToPresentFullScreenContent(error);
    });
}

// Queued with this as context, so the call is discarded if the ad is deleted first; the delegate
// is looked up only when it runs.
void LocalRewardedAd::tellDelegate(std::function<void(FullScreenContentDelegate&)> callback) {
    QMetaObject::invokeMethod(
        this,
        [this, callback = std::move(callback)] {
            if (auto delegate = delegate_.lock())
                callback(*delegate);
        },
        Qt::QueuedConnection);
}

void LocalBannerView::load(const AdRequest&) {
    // Failures of a banner are not observed: without a unit id it just stays empty.
    if (adUnitID_.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A second load changes nothing and fires no handler.
            if (creative_ == kHouseBanner)
                return;
            creative_ = kHouseBanner;
            if (onCreativeChanged_)
                onCreativeChanged_();
        },
        Qt::QueuedConnection);
}

std::unique_ptr<BannerView> LocalAdService::makeBannerView(QSize adSize) {
    return std::make_unique<LocalBannerView>(adSize);
}

void LocalAdService::loadRewardedAd(const QString& adUnitID, const AdRequest&,
                                    RewardedAdCompletion completion) {
    QMetaObject::invokeMethod(
        this,
        [adUnitID, completion = std::move(completion)] {
            if (adUnitID.isEmpty())
                return completion(nullptr,
                                  AdError{4, QStringLiteral("Request Error: No ad unit ID was given.")});
            completion(std::make_shared<LocalRewardedAd>(), std::nullopt);
        },
        Qt::QueuedConnection);
}

} // namespace platform
