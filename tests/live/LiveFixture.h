#pragma once
// A live-game view model over the fakes of tests/support, with one signed-in player ("u1").
// Module-level listeners and timers are cleared before the fakes they point into go away.

#include "live/LexaroVM.h"
#include "platform/Dates.h"
#include "tests/support/TestServices.h"

#include <QCoreApplication>
#include <QTest>

Q_DECLARE_METATYPE(docs::Value)
Q_DECLARE_METATYPE(docs::Map)

namespace lexaro::test {

inline const platform::AuthUser kPlayer{QStringLiteral("u1"), {}, true, false};

// Runs everything the fakes have posted, including what those deliveries post in turn. A marker
// posted behind the queue runs only after all that is ahead of it, and a round in which the marker
// is the only delivery shows that nothing is still under way, so "nothing happened" holds from here.
inline void settle() {
    struct Deliveries : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::MetaCall ? 1 : 0;
            return false;
        }
    } deliveries;
    QCoreApplication::instance()->installEventFilter(&deliveries);
    constexpr int kRounds = 1000; // a chain this long is a delivery that keeps posting itself
    int round = 0;
    for (; round < kRounds; ++round) {
        deliveries.count = 0;
        bool markerRan = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&markerRan] { markerRan = true; }, Qt::QueuedConnection);
        while (!markerRan)
            QCoreApplication::processEvents();
        if (deliveries.count == 1)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&deliveries);
    QVERIFY2(round < kRounds, "the fakes kept posting work");
}

inline docs::Map timeAnswer(const QDateTime& time) {
    return {{"time3", platform::formatIso8601Gmt(time).toStdString()}};
}

// A newest-game document starting at `start`, every letter worth "0" unless `letters` says otherwise.
inline docs::Map gameDocument(const QString& gameID, const QDateTime& start, const docs::Map& letters = {}) {
    docs::Map all;
    for (char c = 'A'; c <= 'Z'; ++c)
        all[std::string(1, c)] = "0";
    for (const auto& [k, v] : letters)
        all[k] = v;
    return {{"gameID", gameID.toStdString()}, {"date", platform::toTimestamp(start)}, {"allletters", all}};
}

struct LiveEnv {
    explicit LiveEnv(bool signedIn = true) {
        if (signedIn)
            services.auth.setCurrentUser(kPlayer);
        // The server's clock agrees with the app's unless a test says otherwise.
        services.functions.respond(QStringLiteral("getTime"), [this](const std::optional<docs::Value>&) {
            return FakeFunctions::Answer{timeAnswer(services.scheduler.now().addMSecs(serverOffsetMs)),
                                         std::nullopt};
        });
    }
    ~LiveEnv() { LexaroVM::resetModuleStateForTests(); }
    LiveEnv(const LiveEnv&) = delete;
    LiveEnv& operator=(const LiveEnv&) = delete;

    // Puts a running game `gameID` (started 10 s ago) in the store and lets the clock pick it up.
    void startRunningGame(const QString& gameID, qint64 startedSecondsAgo = 10) {
        services.store.setDocument(
            QStringLiteral("games2/") + gameID,
            gameDocument(gameID, services.scheduler.now().addSecs(-startedSecondsAgo)));
        vm.listenLatestGame();
        settle();
        answerWarmUps();
    }
    // Answers every submission still waiting; call it while only warm-ups are under way.
    void answerWarmUps() {
        while (services.functions.completePending(QStringLiteral("submitWordThree"), docs::Map{}))
            settle();
    }
    [[nodiscard]] const LexaroModel& model() const { return vm.modelRef(); }
    [[nodiscard]] int logCount(const QString& line) const { return int(services.log.count(line)); }

    TestServices services;
    qint64 serverOffsetMs = 0;
    LexaroVM vm;
};

} // namespace lexaro::test
