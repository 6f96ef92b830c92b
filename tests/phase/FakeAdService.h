#pragma once
// An ad service whose loads the test completes by hand and whose ads record how they are shown.
//
//   FakeAdService ads;                       // platform::services().ads = &ads;
//   controller.loadRewardedAd();             // one pending load, recorded with its unit id
//   auto ad = ads.completeLoad();            // completes the oldest load with a new FakeRewardedAd
//   controller.showRewardedAd(nullptr);      // ad->presentations() == 1
//   ad->earnReward();                        // runs the reward handler given to present()

#include "platform/AdService.h"

#include <QList>
#include <QString>

namespace lexaro::test {

class FakeRewardedAd final : public platform::RewardedAd {
public:
    [[nodiscard]] platform::AdReward adReward() const override {
        ++rewardReads;
        return {QStringLiteral("coins"), 10};
    }
    void setFullScreenContentDelegate(std::weak_ptr<platform::FullScreenContentDelegate> d) override {
        delegate = d;
    }
    void present(std::shared_ptr<platform::RootViewController> root,
                 std::function<void()> onReward) override {
        roots.append(std::move(root));
        reward = std::move(onReward);
    }
    [[nodiscard]] int presentations() const { return int(roots.size()); }
    void earnReward() {
        if (reward)
            reward();
    }

    std::weak_ptr<platform::FullScreenContentDelegate> delegate;
    QList<std::shared_ptr<platform::RootViewController>> roots;
    std::function<void()> reward;
    mutable int rewardReads = 0;
};

class FakeBannerView final : public platform::BannerView {
public:
    explicit FakeBannerView(QSize size) : size_(size) {}
    [[nodiscard]] QSize adSize() const override { return size_; }
    void setAdUnitID(const QString& id) override { unitID_ = id; }
    [[nodiscard]] QString adUnitID() const override { return unitID_; }
    void setRootViewController(std::shared_ptr<platform::RootViewController> root) override {
        root_ = std::move(root);
    }
    void load(const platform::AdRequest&) override { ++loads_; }
    [[nodiscard]] QUrl creative() const override { return {}; }
    void setCreativeChangedHandler(std::function<void()>) override {}

    [[nodiscard]] int loads() const { return loads_; }
    [[nodiscard]] platform::RootViewController* root() const { return root_.get(); }

private:
    QSize size_;
    QString unitID_;
    std::shared_ptr<platform::RootViewController> root_;
    int loads_ = 0;
};

class FakeAdService final : public platform::AdService {
public:
    void start() override { ++starts; }
    [[nodiscard]] std::unique_ptr<platform::BannerView> makeBannerView(QSize size) override {
        auto banner = std::make_unique<FakeBannerView>(size);
        banners.append(banner.get());
        return banner;
    }
    void loadRewardedAd(const QString& unitID, const platform::AdRequest&,
                        RewardedAdCompletion completion) override {
        loads.append({unitID, std::move(completion)});
    }

    // Completes the oldest pending load with a new ad, which it returns.
    std::shared_ptr<FakeRewardedAd> completeLoad() {
        auto ad = std::make_shared<FakeRewardedAd>();
        loads.takeFirst().completion(ad, std::nullopt);
        return ad;
    }
    void failLoad(const QString& description) {
        loads.takeFirst().completion(nullptr, platform::AdError{1, description});
    }

    struct Load {
        QString unitID;
        RewardedAdCompletion completion;
    };
    QList<Load> loads;
    QList<FakeBannerView*> banners; // owned by their placements
    int starts = 0;
};

} // namespace lexaro::test
