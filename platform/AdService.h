#pragma once
// Ads as the app sees them: a 320 x 50 banner view and a rewarded full-screen ad, loaded by ad
// unit id and presented from the app's window. Everything runs on the main thread; load results
// and delegate callbacks arrive later through the event loop, never inside the call that asked.

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A request for an ad; the app only sends default requests, with no targeting.
struct AdRequest {};

struct AdError {
    int code = 0;
    QString localizedDescription;
};

struct AdReward {
    QString type;
    double amount = 0;
};

// What full-screen ads are presented from: the app's window. The app side implements it, since
// only it knows the scene; a plain controller with no window presents nothing.
class RootViewController {
public:
    virtual ~RootViewController() = default;
    // Lays the QML view at `view` over the whole window, with `model` as its `ad` property.
    // False when there is nothing to lay it on.
    virtual bool presentFullScreen(const QUrl& view, QObject* model) = 0;
    // Removes what presentFullScreen laid down for `model`; nothing when there is none.
    virtual void dismissFullScreen(QObject* model) = 0;
};

class FullScreenContentDelegate {
public:
    virtual ~FullScreenContentDelegate() = default;
    virtual void adDidFailToPresentFullScreenContent(const AdError& error) = 0;
    virtual void adWillPresentFullScreenContent() = 0;
    virtual void adDidDismissFullScreenContent() = 0;
};

class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    [[nodiscard]] virtual AdReward adReward() const = 0;
    // Held weakly: a delegate that is gone is simply not told.
    virtual void setFullScreenContentDelegate(std::weak_ptr<FullScreenContentDelegate> delegate) = 0;
    // Shows the ad from `root`; userDidEarnReward runs later, on the main thread, once the
    // player has earned the reward. A failure is told to the delegate.
    virtual void present(std::shared_ptr<RootViewController> root,
                         std::function<void()> userDidEarnReward) = 0;
};

class BannerView {
public:
    virtual ~BannerView() = default;
    [[nodiscard]] virtual QSize adSize() const = 0;
    virtual void setAdUnitID(const QString& adUnitID) = 0;
    [[nodiscard]] virtual QString adUnitID() const = 0;
    virtual void setRootViewController(std::shared_ptr<RootViewController> root) = 0;
    virtual void load(const AdRequest& request) = 0;
    // The image to draw once the banner has loaded; empty before.
    [[nodiscard]] virtual QUrl creative() const = 0;
    // Called on the main thread each time creative() changes.
    virtual void setCreativeChangedHandler(std::function<void()> handler) = 0;
};

class AdService {
public:
    using RewardedAdCompletion =
        std::function<void(std::shared_ptr<RewardedAd> ad, const std::optional<AdError>& error)>;

    // The standard banner size, in points.
    static constexpr QSize kBannerSize{320, 50};

    virtual ~AdService() = default;
    // Started once at launch; nobody waits for it.
    virtual void start() = 0;
    [[nodiscard]] virtual std::unique_ptr<BannerView> makeBannerView(QSize adSize) = 0;
    // The completion runs later on the main thread with the ad, or with no ad and an error.
    virtual void loadRewardedAd(const QString& adUnitID, const AdRequest& request,
                                RewardedAdCompletion completion) = 0;
};

} // namespace platform
