/*
 * Tests the rewarded and banner ads: how ViewController2 loads, holds and shows rewarded ads
 * through FakeAdService, how an earned reward reaches the server function "updateTimeWatchedAd",
 * and how delegate callbacks are logged. It then checks the local ad service (its load timing, its
 * five-second reward, banner creatives) and the BannerAd QML placement and
 * firstWindowRootViewController. Before each test, init installs a fresh TestServices and a reset
 * FakeAdService as platform::services().ads, and cleanup removes them. RecordingDelegate and
 * RecordingRoot record what a local ad tells them, so the tests can compare whole sequences.
 */
#include "app/AdViews.h"
#include "app/ViewController2.h"
#include "platform/local/LocalAdService.h"
#include "tests/phase/FakeAdService.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

using lexaro::test::FakeAdService;
using lexaro::test::FakeFunctions;
using lexaro::test::FakeRewardedAd;
using lexaro::test::TestServices;

namespace {

// Records what a full-screen ad tells its delegate.
struct RecordingDelegate final : platform::FullScreenContentDelegate {
    // The description follows the "fail: " prefix, so a test can check for a failure by its prefix
    // without knowing the message text.
    void adDidFailToPresentFullScreenContent(const platform::AdError& e) override {
        events << "fail: " + e.localizedDescription;
    }
    void adWillPresentFullScreenContent() override { events << QStringLiteral("will present"); }
    void adDidDismissFullScreenContent() override { events << QStringLiteral("dismissed"); }
    QStringList events;
};

// A window stand-in that records what is laid over it.
struct RecordingRoot final : platform::RootViewController {
    // The call is recorded even when it is refused; returning accepts lets a test make the window
    // decline a presentation.
    bool presentFullScreen(const QUrl& view, QObject* model) override {
        presented.append({view, model});
        return accepts;
    }
    void dismissFullScreen(QObject* model) override { dismissed.append(model); }
    bool accepts = true;
    QList<QPair<QUrl, QObject*>> presented;
    QList<QObject*> dismissed;
};

// Builds a bare 390x844 Window from inline QML. The caller owns the result, and qobject_cast
// yields null if creation failed.
QQuickWindow* makeWindow(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 390; height: 844 }", QUrl());
    return qobject_cast<QQuickWindow*>(component.create());
}

// Looks only at the direct children of the window's content item and matches on their "ad"
// property; returns null when no overlay carries this ad.
QQuickItem* overlayFor(QQuickWindow* window, QObject* ad) {
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (child->property("ad").value<QObject*>() == ad)
            return child;
    }
    return nullptr;
}

} // namespace

class TestAds : public QObject {
    Q_OBJECT

private:
    // Recreated in init, so each test starts with an empty log, no recorded calls and a fresh
    // scheduler.
    std::unique_ptr<TestServices> env;
    FakeAdService fakeAds;

private slots:
    // Assigning a new FakeAdService clears its pending loads, banners and start count in place, so
    // the address given to services() stays the same from test to test.
    void init() {
        env = std::make_unique<TestServices>();
        fakeAds = FakeAdService();
        platform::services().ads = &fakeAds;
    }
    // Undoes init in reverse order: the service pointer is cleared before the environment is
    // destroyed.
    void cleanup() {
        platform::services().ads = nullptr;
        env.reset();
    }

    // With nothing loaded, showing only logs and makes no server call.
    void showBeforeAnyLoadSaysNotReady() {
        ViewController2 controller;
        controller.showRewardedAd(nullptr);
        QCOMPARE(env->log, QStringList{"Ad wasn't ready"});
        QVERIFY(env->functions.calls().isEmpty());
    }

    // Each load ends in success ("ok") or failure ("fail"); the holder keeps the last ad loaded.
    void loadsKeepTheLastLoadedAd_data() {
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("one load") << QStringList{"ok"};
        QTest::newRow("two loads keep the second") << QStringList{"ok", "ok"};
        QTest::newRow("a failed load keeps the first") << QStringList{"ok", "fail"};
        QTest::newRow("a failure alone holds nothing") << QStringList{"fail"};
        QTest::newRow("a load after a failure") << QStringList{"fail", "ok"};
    }
    // Trace for {"ok","fail"}: the first load succeeds, so expected is set and "Rewarded ad
    // loaded." is logged; the second fails, which adds the error line, and the holder still
    // returns the first ad. For {"fail"} alone, expected stays null.
    void loadsKeepTheLastLoadedAd() {
        QFETCH(QStringList, outcomes);
        ViewController2 controller;
        std::shared_ptr<FakeRewardedAd> expected;
        QStringList expectedLog;
        for (const QString& outcome : outcomes) {
            controller.loadRewardedAd();
            // Exactly one pending load each time confirms that the previous one was consumed and
            // that each call starts a single load with the unit id "test-rewarded".
            QCOMPARE(fakeAds.loads.size(), 1);
            QCOMPARE(fakeAds.loads.first().unitID, QStringLiteral("test-rewarded"));
            if (outcome == "ok") {
                expected = fakeAds.completeLoad();
                expectedLog << "Rewarded ad loaded.";
                // A live weak pointer shows that the controller keeps alive the delegate it gave
                // to the loaded ad.
                QVERIFY(expected->delegate.lock());
            } else {
                fakeAds.failLoad(QStringLiteral("No fill."));
                expectedLog << "Failed to load rewarded ad with error: No fill.";
            }
        }
        QCOMPARE(controller.rewardedAd(), std::shared_ptr<platform::RewardedAd>(expected));
        QCOMPARE(env->log, expectedLog);

        env->log.clear();
        controller.showRewardedAd(nullptr);
        // If an ad is held, showing it with no window logs nothing; otherwise the "not ready" line
        // is logged.
        QCOMPARE(env->log, expected ? QStringList{} : QStringList{"Ad wasn't ready"});
    }

    // No window exists, so there is no root to present on: the ad is never presented and nothing
    // is logged.
    void withoutAWindowNothingIsPresented() {
        ViewController2 controller;
        controller.loadRewardedAd();
        auto ad = fakeAds.completeLoad();
        env->log.clear();
        controller.showRewardedAd(nullptr);
        QCOMPARE(ad->presentations(), 0);
        QVERIFY(env->log.isEmpty());
    }

    // The reward is reported once, with an empty list, and "rewarded!" does not wait for the answer.
    void earnedRewardIsReportedOnce_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("answerLog");
        QTest::newRow("success") << "ok" << QStringList{};
        QTest::newRow("error of another domain") << "transport" << QStringList{};
        QTest::newRow("error of our domain") << "ours" << QStringList{"The reward could not be recorded."};
    }
    void earnedRewardIsReportedOnce() {
        QFETCH(QString, answer);
        QFETCH(QStringList, answerLog);
        // A window on the stack gives showRewardedAd a root to present on, and the non-null
        // roots.first() confirms one was passed.
        QQuickWindow window;
        ViewController2 controller;
        QObject gameVM;
        controller.loadRewardedAd();
        auto ad = fakeAds.completeLoad();
        controller.showRewardedAd(&gameVM);
        QCOMPARE(ad->presentations(), 1);
        QVERIFY(ad->roots.first());
        QVERIFY(env->functions.calls().isEmpty());

        env->log.clear();
        // The handler given to present reads the reward exactly once, logs "rewarded!" and sends
        // one updateTimeWatchedAd call with an empty list, all while that call is still pending.
        ad->earnReward();
        const auto calls = env->functions.callsTo(QStringLiteral("updateTimeWatchedAd"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().data, std::optional<docs::Value>(docs::List{}));
        QCOMPARE(ad->rewardReads, 1);
        QCOMPARE(env->log, QStringList{"rewarded!"});
        QCOMPARE(env->functions.pendingCount(QStringLiteral("updateTimeWatchedAd")), 1);

        // "ok" answers with an empty map. The other rows fail with code 13, in either
        // platform::kFunctionsErrorDomain ("ours") or NSURLErrorDomain, and only the former is
        // expected to log the message.
        if (answer == "ok")
            env->functions.completePending(QStringLiteral("updateTimeWatchedAd"), docs::Map{});
        else
            env->functions.failPending(
                QStringLiteral("updateTimeWatchedAd"),
                FakeFunctions::error(13, QStringLiteral("The reward could not be recorded."), {},
                                     answer == "ours" ? platform::kFunctionsErrorDomain
                                                      : QStringLiteral("NSURLErrorDomain")));
        // Waits until the answer is delivered, then flushes queued events so that any log line
        // posted after the answer is visible.
        QTRY_COMPARE(env->functions.pendingCount(), 0);
        QCoreApplication::processEvents();
        for (const QString& line : answerLog)
            QVERIFY2(env->log.contains(line), qPrintable(env->log.join(" | ")));
        if (answerLog.isEmpty())
            QCOMPARE(env->log, QStringList{"rewarded!"});
        // Whatever the answer, there is still exactly one call, so a failure is not retried.
        QCOMPARE(env->functions.calls().size(), 1);
    }

    void delegateCallbacksAreLogged_data() {
        QTest::addColumn<int>("callback");
        QTest::addColumn<QString>("line");
        QTest::newRow("failed to present") << 0 << "Ad did fail to present full screen content.";
        QTest::newRow("will present") << 1 << "Ad will present full screen content.";
        QTest::newRow("dismissed") << 2 << "Ad did dismiss full screen content.";
    }
    // The callback index picks the delegate method (0 fail, 1 will present, 2 dismissed), and each
    // must produce exactly one log line.
    void delegateCallbacksAreLogged() {
        QFETCH(int, callback);
        QFETCH(QString, line);
        ViewController2 controller;
        controller.loadRewardedAd();
        auto ad = fakeAds.completeLoad();
        env->log.clear();
        auto delegate = ad->delegate.lock();
        QVERIFY(delegate);
        if (callback == 0)
            delegate->adDidFailToPresentFullScreenContent({1, QStringLiteral("x")});
        else if (callback == 1)
            delegate->adWillPresentFullScreenContent();
        else
            delegate->adDidDismissFullScreenContent();
        QCOMPARE(env->log, QStringList{line});
    }

    // The holder is destroyed while its load is pending. The late completion must log nothing, and
    // the ad must end up with no live delegate.
    void aLoadEndingAfterTheHolderIsGoneIsDropped() {
        auto controller = std::make_unique<ViewController2>();
        controller->loadRewardedAd();
        controller.reset();
        auto ad = fakeAds.completeLoad();
        QVERIFY(env->log.isEmpty());
        QVERIFY(ad->delegate.expired());
    }

    // The local stand-in: loads answer later, never inside the call.
    void localLoadAnswersLater_data() {
        QTest::addColumn<QString>("unitID");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("a unit id") << "house-rewarded" << true;
        QTest::newRow("no unit id") << "" << false;
    }
    // answered is still false right after the call, which shows the completion never runs inside
    // loadRewardedAd. An empty unit id yields an error and no ad; any other id yields an ad and no
    // error.
    void localLoadAnswersLater() {
        QFETCH(QString, unitID);
        QFETCH(bool, loaded);
        platform::LocalAdService local;
        bool answered = false;
        std::shared_ptr<platform::RewardedAd> ad;
        std::optional<platform::AdError> error;
        local.loadRewardedAd(
            unitID, {},
            [&](std::shared_ptr<platform::RewardedAd> a, const std::optional<platform::AdError>& e) {
                answered = true;
                ad = std::move(a);
                error = e;
            });
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
        QCOMPARE(bool(ad), loaded);
        QCOMPARE(error.has_value(), !loaded);
    }

    // "will present" arrives only after an event-loop turn. Time then runs on env->scheduler:
    // after 4000 ms one second remains and no reward has been given; at 5000 ms the reward fires
    // once; 10000 ms more neither repeats it nor leaves any timer running.
    void localRewardComesAfterFiveSeconds() {
        auto root = std::make_shared<RecordingRoot>();
        auto delegate = std::make_shared<RecordingDelegate>();
        auto ad = std::make_shared<platform::LocalRewardedAd>();
        ad->setFullScreenContentDelegate(delegate);
        int rewards = 0;
        ad->present(root, [&] { ++rewards; });
        QCOMPARE(root->presented.size(), 1);
        QCOMPARE(root->presented.first().first, platform::LocalRewardedAd::kOverlayView);
        QCOMPARE(root->presented.first().second, ad.get());
        QVERIFY(delegate->events.isEmpty());
        QTRY_COMPARE(delegate->events, QStringList{"will present"});

        env->scheduler.advance(4000);
        QCOMPARE(ad->secondsRemaining(), 1);
        QCOMPARE(rewards, 0);
        env->scheduler.advance(1000);
        QCOMPARE(rewards, 1);
        QVERIFY(ad->rewardEarned());
        env->scheduler.advance(10000);
        QCOMPARE(rewards, 1);
        QCOMPARE(env->scheduler.activeTimerCount(), 0);

        // close dismisses with the ad itself as the model, and the "dismissed" event comes later
        // through the event loop.
        ad->close();
        QCOMPARE(root->dismissed, QList<QObject*>{ad.get()});
        QTRY_COMPARE(delegate->events, (QStringList{"will present", "dismissed"}));

        // A shown ad is used up: the next one must be loaded.
        ad->present(root, [&] { ++rewards; });
        // The root still holds one presentation: the second present never reaches the window and
        // reports a failure to the delegate instead.
        QCOMPARE(root->presented.size(), 1);
        QTRY_COMPARE(delegate->events.size(), 3);
        QVERIFY(delegate->events.last().startsWith("fail: "));
    }

    // Closing at 2000 ms, before the 5000 ms mark, stops every timer, so the reward never runs
    // even after 10000 ms more.
    void localCloseBeforeTheEndForfeitsTheReward() {
        auto root = std::make_shared<RecordingRoot>();
        auto ad = std::make_shared<platform::LocalRewardedAd>();
        int rewards = 0;
        ad->present(root, [&] { ++rewards; });
        env->scheduler.advance(2000);
        ad->close();
        QVERIFY(!ad->presenting());
        env->scheduler.advance(10000);
        QCOMPARE(rewards, 0);
        QCOMPARE(env->scheduler.activeTimerCount(), 0);
    }

    void localPresentFailures_data() {
        QTest::addColumn<bool>("withRoot");
        QTest::newRow("the window refuses") << true;
        QTest::newRow("no root") << false;
    }
    // A refusing window and a null root end the same way: one failure event, not presenting, and
    // no active timers.
    void localPresentFailures() {
        QFETCH(bool, withRoot);
        auto root = std::make_shared<RecordingRoot>();
        root->accepts = false;
        auto delegate = std::make_shared<RecordingDelegate>();
        auto ad = std::make_shared<platform::LocalRewardedAd>();
        ad->setFullScreenContentDelegate(delegate);
        ad->present(withRoot ? root : nullptr, [] {});
        QTRY_COMPARE(delegate->events.size(), 1);
        QVERIFY(delegate->events.first().startsWith("fail: "));
        QVERIFY(!ad->presenting());
        QCOMPARE(env->scheduler.activeTimerCount(), 0);
    }

    // While on screen the ad lives on even when its holder loads a new one.
    void localAdStaysAliveWhileShown() {
        auto root = std::make_shared<RecordingRoot>();
        auto ad = std::make_shared<platform::LocalRewardedAd>();
        std::weak_ptr<platform::LocalRewardedAd> watch = ad;
        ad->present(root, [] {});
        auto* raw = ad.get();
        ad.reset();
        QVERIFY(!watch.expired());
        raw->close();
        QTRY_VERIFY(watch.expired());
    }

    void localHouseBanner_data() {
        QTest::addColumn<QString>("unitID");
        QTest::addColumn<QUrl>("creative");
        QTest::newRow("a unit id") << "house-banner" << platform::LocalBannerView::kHouseBanner;
        QTest::newRow("no unit id stays empty") << "" << QUrl();
    }
    // The creative is empty right after load and is set only after the event loop runs. An empty
    // unit id leaves it empty and never calls the change handler; otherwise it becomes
    // kHouseBanner with exactly one change.
    void localHouseBanner() {
        QFETCH(QString, unitID);
        QFETCH(QUrl, creative);
        platform::LocalAdService local;
        auto banner = local.makeBannerView(platform::AdService::kBannerSize);
        int changes = 0;
        banner->setCreativeChangedHandler([&] { ++changes; });
        banner->setAdUnitID(unitID);
        banner->load({});
        QCOMPARE(banner->creative(), QUrl());
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(banner->creative(), creative);
        QCOMPARE(changes, creative.isEmpty() ? 0 : 1);
    }

    void houseBannerImagesHaveTheBannerSize() {
        // The 1x image matches the 320x50 banner size checked in bannerPlacementLoadsOnce, and the
        // @2x image is exactly double.
        QCOMPARE(QImage(QStringLiteral(":/resources/ads/house-banner.png")).size(), QSize(320, 50));
        QCOMPARE(QImage(QStringLiteral(":/resources/ads/house-banner@2x.png")).size(), QSize(640, 100));
    }

    // A banner is made and loaded once per placement; a later unit id does not reload it.
    void bannerPlacementLoadsOnce() {
        // The qrc:/ import path lets the inline QML resolve "import Lexaro".
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import Lexaro\nBannerAd { unitID: \"unit-a\" }", QUrl());
        std::unique_ptr<QObject> banner(component.create());
        QVERIFY2(banner, qPrintable(component.errorString()));
        // Creating the placement makes exactly one banner view through fakeAds, with the given
        // size and unit and a single load.
        QCOMPARE(fakeAds.banners.size(), 1);
        auto* view = fakeAds.banners.first();
        QCOMPARE(view->adSize(), QSize(320, 50));
        QCOMPARE(view->adUnitID(), QStringLiteral("unit-a"));
        QCOMPARE(view->loads(), 1);
        // With no window the banner still gets a plain controller, which presents nothing.
        QVERIFY(view->root());
        QVERIFY(!view->root()->presentFullScreen(platform::LocalRewardedAd::kOverlayView, nullptr));

        // Changing unitID afterwards creates no new view, does not reload and leaves the first
        // unit id on the view.
        banner->setProperty("unitID", QStringLiteral("unit-b"));
        QCOMPARE(fakeAds.banners.size(), 1);
        QCOMPARE(view->loads(), 1);
        QCOMPARE(view->adUnitID(), QStringLiteral("unit-a"));
    }

    // No root controller exists until a window does; once makeWindow succeeds, one is returned.
    void rootViewControllerIsTheFirstWindow() {
        QVERIFY(!firstWindowRootViewController());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        std::unique_ptr<QQuickWindow> window(makeWindow(engine));
        QVERIFY(window);
        auto root = firstWindowRootViewController();
        QVERIFY(root);

        auto ad = std::make_shared<platform::LocalRewardedAd>();
        // The overlay is added as a child of the content item and fills it; a second presentation
        // for the same ad is refused.
        QVERIFY(root->presentFullScreen(platform::LocalRewardedAd::kOverlayView, ad.get()));
        QQuickItem* overlay = overlayFor(window.get(), ad.get());
        QVERIFY(overlay);
        QCOMPARE(overlay->size(), window->contentItem()->size());
        // One overlay per ad.
        QVERIFY(!root->presentFullScreen(platform::LocalRewardedAd::kOverlayView, ad.get()));

        root->dismissFullScreen(ad.get());
        // Removing the overlay may be deferred, so the check retries until it is gone.
        QTRY_VERIFY(!overlayFor(window.get(), ad.get()));
    }
};

LEXARO_TEST_MAIN(TestAds)
#include "tst_ads.moc"
