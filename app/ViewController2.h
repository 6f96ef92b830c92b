#pragma once
// The rewarded-ad holder: loads one rewarded ad and shows it on request; a watched ad is reported
// to the server, which records the player's ad-free time.

#include "platform/AdService.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class ViewController2 : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ViewController2(QObject* parent = nullptr);
    ~ViewController2() override;

    Q_INVOKABLE void loadRewardedAd();
    // gameVM: the live-game view model; the reward handler holds it but does not use it.
    Q_INVOKABLE void showRewardedAd(QObject* gameVM);

    // The last rewarded ad loaded; a failed load keeps it, and showing it does not clear it.
    [[nodiscard]] std::shared_ptr<platform::RewardedAd> rewardedAd() const { return rewardedAd_; }

private:
    class ContentDelegate;

    std::shared_ptr<ContentDelegate> delegate_;
    std::shared_ptr<platform::RewardedAd> rewardedAd_;
};
