// The banner rule, the cancellable wait, sharing the store link, and the scene that main() builds.

#include "app/AppScene.h"
#include "app/AppShell.h"
#include "app/AuthViewModel.h"
#include "app/DelayedTask.h"
#include "app/ViewController2.h"
#include "live/LexaroVM.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using lexaro::test::TestServices;

class TestAppShell : public QObject {
    Q_OBJECT

private slots:
    // Runs after every test function, so module state and past-game listeners left by one test
    // cannot leak into the next.
    void cleanup() {
        LexaroVM::resetModuleStateForTests();
        PastGamesVM::resetListenersForTests();
    }

    // Each row gives games played, whether ads are on, and how long ago the ad-free period began,
    // against a fixed 15 games and 7200 seconds.
    void bannerRule_data() {
        QTest::addColumn<qint64>("gamesPlayed");
        QTest::addColumn<bool>("showAds");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("shown");
        // Against the remote settings' 15 games and 7200 seconds.
        QTest::newRow("all three hold") << qint64(16) << true << qint64(7'201'000) << true;
        // Games must exceed the threshold: 15 against 15 keeps the banner hidden.
        QTest::newRow("games equal numGames") << qint64(15) << true << qint64(7'201'000) << false;
        QTest::newRow("ads switched off") << qint64(16) << false << qint64(7'201'000) << false;
        // Elapsed time must also be strictly greater: 7,200,000 ms is exactly 7200 s, which is not
        // enough.
        QTest::newRow("elapsed equals the threshold") << qint64(16) << true << qint64(7'200'000) << false;
        // 7,200,999 ms counts as 7200 whole seconds, so it still falls short of 7201.
        QTest::newRow("a fraction over is truncated") << qint64(16) << true << qint64(7'200'999) << false;
        // A negative elapsed value puts the ad-free start 7300.5 s after now, and the banner stays
        // hidden.
        QTest::newRow("ad-free start in the future") << qint64(16) << true << qint64(-7'300'500) << false;
    }

    void bannerRule() {
        QFETCH(qint64, gamesPlayed);
        QFETCH(bool, showAds);
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, shown);
        const QDateTime now = lexaro::test::ManualScheduler::defaultStart();
        // The ad-free start is now minus elapsed. For the first row: 16 > 15, ads on, and 7201 s >
        // 7200 s, so the banner shows.
        QCOMPARE(shouldShowAds(gamesPlayed, 15, showAds, now.addMSecs(-elapsedMs), 7200, now), shown);
    }

    // Before the player's record is read the ad-free period counts as over, with the thresholds used
    // before the ad settings arrive and with the one for a settings document without the value.
    void bannerRuleBeforeThePlayerRecord_data() {
        QTest::addColumn<qint64>("threshold");
        QTest::newRow("before the settings arrive") << qint64(43200);
        QTest::newRow("settings without seconds") << qint64(43201);
    }

    void bannerRuleBeforeThePlayerRecord() {
        QFETCH(qint64, threshold);
        TestServices env;
        LexaroVM vm;
        // A fresh LexaroVM supplies the ad-free start. The five-argument overload takes no
        // explicit now, and 21 games against 20 passes the games test.
        QVERIFY(AppShell::instance()->shouldShowAds(21, 20, true, vm.timeAdsSkipped(), threshold));
    }

    // Checks that start() restarts the wait, the signal fires once, and the task does not repeat.
    void delayedTaskFiresOnceAfterItsInterval() {
        TestServices env;
        DelayedTask task;
        task.setInterval(5000);
        QSignalSpy fired(&task, &DelayedTask::triggered);

        task.start();
        env.scheduler.advance(3000);
        task.start(); // the wait starts afresh
        // 4999 ms after the restart, for 7999 ms in all, nothing has fired, so the first 3000 ms
        // no longer count.
        env.scheduler.advance(4999);
        QCOMPARE(fired.count(), 0);
        QVERIFY(task.pending());
        // The final millisecond completes 5000 ms from the second start.
        env.scheduler.advance(1);
        QCOMPARE(fired.count(), 1);
        QVERIFY(!task.pending());
        env.scheduler.advance(10'000);
        QCOMPARE(fired.count(), 1);
    }

    void delayedTaskCancelled() {
        TestServices env;
        DelayedTask task;
        task.setInterval(5000);
        QSignalSpy fired(&task, &DelayedTask::triggered);

        // cancel() reports whether a wait was pending: false before start, true once, then false
        // again.
        QVERIFY(!task.cancel());
        task.start();
        env.scheduler.advance(1000);
        QVERIFY(task.cancel());
        QVERIFY(!task.cancel());
        // A cancelled wait never fires, even well past its interval.
        env.scheduler.advance(10'000);
        QCOMPARE(fired.count(), 0);
    }

    void shareApp_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("window");
        QTest::addColumn<bool>("shared");
        // Only a link with a scheme and a host is shared, and only while a window exists.
        QTest::newRow("store link") << "https://lexaro.example/app" << true << true;
        QTest::newRow("no window") << "https://lexaro.example/app" << false << false;
        QTest::newRow("empty link") << "" << true << false;
        QTest::newRow("not a link") << "lexaro store" << true << false;
        QTest::newRow("no host") << "https://" << true << false;
    }

    void shareApp() {
        QFETCH(QString, link);
        QFETCH(bool, window);
        QFETCH(bool, shared);
        TestServices env;
        env.constants.storeLink = link;
        std::unique_ptr<QQuickWindow> shown;
        // The window is only constructed, never shown; its absence alone makes the no-window row
        // refuse to share.
        if (window)
            shown = std::make_unique<QQuickWindow>();
        // Seeds the clipboard so a refused share can be seen to leave it unchanged.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy told(AppShell::instance(), &AppShell::shared);

        QCOMPARE(AppShell::instance()->shareApp(), shared);
        // On success the shared signal fires exactly once and the clipboard holds the link.
        QCOMPARE(told.count(), shared ? 1 : 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), shared ? link : QStringLiteral("before"));
    }

    // Making the scene's objects reaches no service; the window then shows the root view with
    // those very objects, and the account view model is the QML singleton.
    void sceneMakesEachObjectOnceAndTouchesNothing() {
        TestServices env;
        AppScene scene;
        // Constructing the scene must not call functions, attach store listeners, read the store,
        // or ask for auth operations.
        QVERIFY(env.functions.calls().isEmpty());
        QCOMPARE(env.store.activeListenerCount(), 0);
        QVERIFY(env.store.readLog().isEmpty());
        QVERIFY(env.auth.operations().isEmpty());

        QQmlApplicationEngine engine;
        QObject* window = scene.show(engine);
        QVERIFY(window);
        // The view models are read back from the root view's properties and must be the scene's
        // own instances.
        auto* root = window->property("contentView").value<QObject*>();
        QVERIFY(root);
        QCOMPARE(root->property("gameVM").value<QObject*>(), &scene.gameVM());
        QCOMPARE(root->property("leaderboardVM").value<QObject*>(),
                 static_cast<QObject*>(&scene.leaderboard()));
        QCOMPARE(root->property("gamesVM").value<QObject*>(), &scene.gamesVM());
        QCOMPARE(root->property("statsVM").value<QObject*>(), static_cast<QObject*>(&scene.statsVM()));
        QCOMPARE(root->property("ads").value<QObject*>(), static_cast<QObject*>(&scene.ads()));
        // The one environment object is the QML singleton, not a property of the root.
        QCOMPARE(engine.singletonInstance<AuthViewModel*>(qmlTypeId("Lexaro", 1, 0, "AuthViewModel")),
                 &scene.authModel());

        // Signed in anonymously, the tabs show; a game's worth of model changes later the root
        // still holds the same objects.
        QTRY_COMPARE(root->property("gateState").toString(), QStringLiteral("signedIn"));
        // Reaching signedIn took exactly one anonymous sign-in, started only after the scene was
        // shown.
        QCOMPARE(env.auth.operations().count(QStringLiteral("signInAnonymously")), 1);
        // Alternates the opted-in value between "true" and "loading" 100 times to churn the model.
        for (int i = 0; i < 100; ++i)
            scene.gameVM().setOptedIn(i % 2 ? QStringLiteral("true") : QStringLiteral("loading"));
        // The churn must leave the root bound to the same view model object.
        QCOMPARE(root->property("gameVM").value<QObject*>(), &scene.gameVM());
    }
};

LEXARO_TEST_MAIN(TestAppShell)

#include "tst_appshell.moc"
