#pragma once
// The local stand-in for the ad network: house ads from the app's resources. The banner is a
// static image; the rewarded ad is a full-window overlay that counts down five seconds on the
// app's Scheduler, after which the reward is earned. Nothing leaves the machine.

#include "platform/AdService.h"
#include "platform/Scheduler.h"

#include <QObject>

namespace platform {

class LocalRewardedAd : public QObject,
                        public RewardedAd,
                        public std::enable_shared_from_this<LocalRewardedAd> {
    Q_OBJECT
    Q_PROPERTY(int secondsRemaining READ secondsRemaining NOTIFY secondsRemainingChanged)
    Q_PROPERTY(bool rewardEarned READ rewardEarned NOTIFY rewardEarnedChanged)
    Q_PROPERTY(bool presenting READ presenting NOTIFY presentingChanged)

public:
    static constexpr int kCountdownSeconds = 5;
    static inline const QUrl kOverlayView{QStringLiteral("qrc:/Lexaro/RewardedAdOverlay.qml")};

    LocalRewardedAd() = default;
    ~LocalRewardedAd() override;

    [[nodiscard]] AdReward adReward() const override;
    void setFullScreenContentDelegate(std::weak_ptr<FullScreenContentDelegate> delegate) override;
    void present(std::shared_ptr<RootViewController> root, std::function<void()> userDidEarnReward) override;

    [[nodiscard]] int secondsRemaining() const { return secondsRemaining_; }
    [[nodiscard]] bool rewardEarned() const { return rewardEarned_; }
    [[nodiscard]] bool presenting() const { return root_ != nullptr; }

    // The overlay's close control; before the countdown ends the reward is forfeited.
    Q_INVOKABLE void close();

signals:
    void secondsRemainingChanged();
    void rewardEarnedChanged();
    void presentingChanged();

private:
    void tick();
    void failToPresent(int code, const QString& description);
    void tellDelegate(std::function<void(FullScreenContentDelegate&)> callback);

    std::weak_ptr<FullScreenContentDelegate> delegate_;
    std::shared_ptr<RootViewController> root_;
    // Keeps the ad alive while it is on screen, whoever else lets go of it.
    std::shared_ptr<LocalRewardedAd> self_;
    std::function<void()> onReward_;
    TimerHandle countdown_;
    int secondsRemaining_ = kCountdownSeconds;
    bool rewardEarned_ = false;
    bool used_ = false;
};

class LocalBannerView : public QObject, public BannerView {
    Q_OBJECT

public:
    static inline const QUrl kHouseBanner{QStringLiteral("qrc:/resources/ads/house-banner.png")};

    explicit LocalBannerView(QSize adSize) : adSize_(adSize) {}

    [[nodiscard]] QSize adSize() const override { return adSize_; }
    void setAdUnitID(const QString& adUnitID) override { adUnitID_ = adUnitID; }
    [[nodiscard]] QString adUnitID() const override { return adUnitID_; }
    void setRootViewController(std::shared_ptr<RootViewController> root) override { root_ = std::move(root); }
    void load(const AdRequest& request) override;
    [[nodiscard]] QUrl creative() const override { return creative_; }
    void setCreativeChangedHandler(std::function<void()> handler) override {
        onCreativeChanged_ = std::move(handler);
    }

private:
    QSize adSize_;
    QString adUnitID_;
    std::shared_ptr<RootViewController> root_;
    QUrl creative_;
    std::function<void()> onCreativeChanged_;
};

class LocalAdService : public QObject, public AdService {
    Q_OBJECT

public:
    using QObject::QObject;

    void start() override {} // nothing to start: the local ads are drawn in the app
    [[nodiscard]] std::unique_ptr<BannerView> makeBannerView(QSize adSize) override;
    void loadRewardedAd(const QString& adUnitID, const AdRequest& request,
                        RewardedAdCompletion completion) override;
};

} // namespace platform
