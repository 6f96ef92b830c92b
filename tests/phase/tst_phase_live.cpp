/*
 * Checks the live-game view model with the QML views and the main queue that drive it. The checks
 * cover turning alert seconds into timer milliseconds, delayed work run by the test scheduler's
 * clock, a word verdict that opens a popup and later clears it, and the loading phase of the
 * calculating band. Each test builds its own TestServices, so the scheduler and the log of
 * function calls start empty. cleanup resets the view model's module state after every test.
 */
#include "live/LexaroVM.h"
#include "platform/ui/MainQueue.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <cmath>
#include <limits>

// The band and the popups against the real live-game view model, and the main queue under them.
class TestPhaseLive : public QObject {
    Q_OBJECT

public:
    // Invokable so that MainQueue::runAfter can call it by the name "hit"; each call adds one to
    // hits.
    Q_INVOKABLE void hit() { ++hits; }

private:
    int hits = 0;

    // Prepends the QtQuick and Lexaro imports to the snippet and creates it with gameVM already
    // set to vm, so the view binds to that model from its first evaluation. If compiling or
    // creating fails, it logs the component's errors and returns null, which every caller checks
    // with QVERIFY.
    std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml, LexaroVM& vm) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Lexaro\n" + qml, QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{QStringLiteral("gameVM"), QVariant::fromValue<QObject*>(&vm)}}));
        if (!object)
            qWarning() << component.errorString();
        return object;
    }

private slots:
    // Runs after each test function, so module state left by one test's LexaroVM does not reach
    // the next.
    void cleanup() { LexaroVM::resetModuleStateForTests(); }

    void delayInMilliseconds_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("ms");
        // 0.7 s becomes 700 ms. Zero, negative and NaN all give 0. 1e12 s is 1e15 ms, which is
        // past the int range, so it clamps to INT_MAX.
        QTest::newRow("the default alert") << 0.7 << 700;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -2.0 << 0;
        QTest::newRow("not a number") << std::nan("") << 0;
        QTest::newRow("too long for a timer") << 1e12 << std::numeric_limits<int>::max();
    }
    void delayInMilliseconds() {
        QFETCH(double, seconds);
        QFETCH(int, ms);
        QCOMPARE(platform::MainQueue::delayMs(seconds), ms);
    }

    // The work runs on the scheduler's clock, and not at all once its receiver is gone.
    void queuedWorkRunsOnTheSchedulersClock() {
        lexaro::test::TestServices env;
        auto* queue = platform::MainQueue::create(nullptr, nullptr);
        hits = 0;
        // 1.5 s becomes 1500 ms on the scheduler's clock: at 1499 nothing has run, and the last
        // millisecond runs it exactly once.
        queue->runAfter(1.5, this, QStringLiteral("hit"));
        env.scheduler.advance(1499);
        QCOMPARE(hits, 0);
        env.scheduler.advance(1);
        QCOMPARE(hits, 1);

        // The receiver is destroyed before its zero-delay work is due, so advancing must drop the
        // work rather than call into the freed object.
        auto receiver = std::make_unique<QObject>();
        queue->runAfter(0, receiver.get(), QStringLiteral("deleteLater"));
        receiver.reset();
        env.scheduler.advance(0);
        QCOMPARE(env.scheduler.pendingWorkCount(), 0);
    }

    // The live model's verdict shows as a popup, and its hide resets the live feedback.
    void popupHidesTheLiveFeedback() {
        lexaro::test::TestServices env;
        LexaroVM vm;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto popups = create(engine, "PopUps {}", vm);
        QVERIFY(popups);
        // This default of 0.7 s is what makes the hide below fall due at 700 ms.
        QCOMPARE(vm.model().user.timeOfAlert, 0.7);

        wordResultStruct verdict;
        verdict.word = QStringLiteral("Cat");
        verdict.isAWord = true;
        verdict.points = 7;
        verdict.showAlert = true;
        vm.setWordFeedbackInfo(verdict);
        // QML hears of the model's change in the next turn of the event loop.
        QTRY_VERIFY(popups->property("popup").value<QQuickItem*>());
        auto* popup = popups->property("popup").value<QQuickItem*>();
        // The word is shown lowercased, followed by its points: "Cat" with 7 becomes "cat for 7
        // pts!".
        QCOMPARE(popup->property("shownText").toString(), QStringLiteral("cat for 7 pts!"));

        // The hide is due 700 ms after the verdict. At 699 the alert still shows, and at 700 the
        // feedback resets to a default wordResultStruct. The popup disappears on a later turn of
        // the event loop.
        env.scheduler.advance(699);
        QVERIFY(vm.model().wordFeedbackInfo.showAlert);
        env.scheduler.advance(1);
        QCOMPARE(vm.model().wordFeedbackInfo, wordResultStruct{});
        QTRY_VERIFY(!popups->property("popup").value<QQuickItem*>());
    }

    // A fresh live model waits for a game: the band shows the spinner and "Refresh game".
    void freshLiveModelShowsLoading() {
        lexaro::test::TestServices env;
        LexaroVM vm;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The band also needs a typed word and the other view models, so each gets a bare
        // instance.
        auto band = create(
            engine,
            "WordNotificationIsCalculatingView { word: TypedWord { text: \"AB\" }\n"
            "    leaderboardVM: LeaderboardVM {}\n gamesVM: PastGamesVM {}\n statsVM: StatsViewModel {}\n"
            "    ads: ViewController2 {} }",
            vm);
        QVERIFY(band);
        QCOMPARE(band->property("phase").toString(), QStringLiteral("loading"));
        // Refreshing asks for the server time through the functions service, which records
        // "getTime". No reply ever comes, so the phase stays "loading".
        QMetaObject::invokeMethod(band.get(), "refreshGame");
        QVERIFY(env.functions.callNames().contains(QStringLiteral("getTime")));
        QCOMPARE(band->property("phase").toString(), QStringLiteral("loading"));
    }
};

LEXARO_TEST_MAIN(TestPhaseLive)
#include "tst_phase_live.moc"
