/*
 * Qt Test suite for leaderboardVM, which listens on the collection at kPath and joins each
 * document's leaderboardArray into one list. From that list and the documents' dates it derives
 * yourIndex for a uid, lastUpdatedMinutes and monthName. init resets the view model's static
 * listener before each test so that no listener carries over. Documents are written to the fake
 * store before or after listening, and the resulting snapshots are awaited with QTRY.
 */
#include "platform/Dates.h"
#include "stats/leaderboardVM.h"
#include "tests/support/TestServices.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using lexaro::test::TestServices;

namespace {
// Collection the view model listens on; the tests put documents beneath it as "/a", "/b" and so
// on.
const char* kPath = "newleaderboardarray/leaderboardarray/leaderboardarray";

// Builds count entries whose username and uid are prefix plus index, for example entries(2, "a")
// gives a0 and a1. Rating, country and premium are fixed.
docs::List entries(int count, const QString& prefix) {
    docs::List list;
    for (int i = 0; i < count; ++i)
        list.push_back(docs::Map{{"username", (prefix + QString::number(i)).toStdString()},
                                 {"uid", (prefix + QString::number(i)).toStdString()},
                                 {"topNRating", 0.5},
                                 {"country", "Germany"},
                                 {"premium", true}});
    return list;
}
} // namespace

class TestLeaderboardVM : public QObject {
    Q_OBJECT
private slots:
    void init() { leaderboardVM::resetListenerForTests(); }
    void joinsDocumentsInOrder();
    void minutesSinceComputed_data();
    void minutesSinceComputed();
    void yourIndexAndDefaults();
    void malformedSnapshotIgnored();
    void emptyCollection();
    void secondCallReplacesListener();
};

// Document a (50 entries, ten minutes old) comes before b (30 entries) in the joined list: a0 is
// at 0, b0 at 50, and uid b3 at 50 + 3 = 53. Minutes and month come from b's older date: (40 *
// 86400 + 90) / 60 = 3456090 / 60, which truncates to 57601.
void TestLeaderboardVM::joinsDocumentsInOrder() {
    TestServices env;
    const QDateTime now = env.scheduler.now();
    env.store.setDocument(QString(kPath) + "/a", {{"date", platform::toTimestamp(now.addSecs(-600))},
                                                  {"leaderboardArray", entries(50, "a")}});
    env.store.setDocument(QString(kPath) + "/b",
                          {{"date", platform::toTimestamp(now.addDays(-40).addSecs(-90))},
                           {"leaderboardArray", entries(30, "b")}});
    leaderboardVM vm;
    vm.listenLeaderboard("b3");
    QTRY_COMPARE(vm.leaderboardArrayAsStructs().size(), 80);
    QCOMPARE(vm.leaderboardArrayAsStructs().first().username, QString("a0"));
    QCOMPARE(vm.leaderboardArrayAsStructs()[50].username, QString("b0"));
    QCOMPARE(vm.yourIndex(), 53);
    QCOMPARE(vm.lastUpdatedMinutes(), (40 * 86400 + 90) / 60);
    QCOMPARE(vm.monthName(), QLocale().standaloneMonthName(now.addDays(-40).addSecs(-90).date().month()));
}

// Whole minutes truncate toward zero: 90 s gives 1, 59 s gives 0, and a date 61 s in the future
// gives -1, not the -2 that flooring would give.
void TestLeaderboardVM::minutesSinceComputed_data() {
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<qint64>("minutes");
    QTest::newRow("90 s") << 90 << 1LL;
    QTest::newRow("59 s") << 59 << 0LL;
    QTest::newRow("61 s ahead") << -61 << -1LL;
}

void TestLeaderboardVM::minutesSinceComputed() {
    QFETCH(int, secondsAgo);
    QFETCH(qint64, minutes);
    TestServices env;
    env.store.setDocument(QString(kPath) + "/a",
                          {{"date", platform::toTimestamp(env.scheduler.now().addSecs(-secondsAgo))},
                           {"leaderboardArray", entries(1, "a")}});
    leaderboardVM vm;
    vm.listenLeaderboard("x");
    QTRY_COMPARE(vm.leaderboardArrayAsStructs().size(), 1);
    QCOMPARE(vm.lastUpdatedMinutes(), minutes);
}

// The uid-only entry gets defaults: rating 0, premium false, empty username. uid p1 occurs at
// index 1 and at index 3, and yourIndex is 3, the later match.
void TestLeaderboardVM::yourIndexAndDefaults() {
    TestServices env;
    docs::List list = entries(3, "p");
    list.push_back(docs::Map{{"uid", "p1"}});
    env.store.setDocument(QString(kPath) + "/a", {{"leaderboardArray", list}});
    leaderboardVM vm;
    vm.listenLeaderboard("p1");
    QTRY_COMPARE(vm.leaderboardArrayAsStructs().size(), 4);
    QCOMPARE(vm.yourIndex(), 3);
    const leaderboardObjects& last = vm.leaderboardArrayAsStructs().last();
    QCOMPARE(last.rating, 0.0);
    QVERIFY(!last.premium);
    QCOMPARE(last.username, QString());

    // A uid that matches nothing yields 0, the same value as a match on the first entry.
    vm.listenLeaderboard("nobody");
    QTRY_COMPARE(vm.leaderboardArrayAsStructs().size(), 4);
    QCOMPARE(vm.yourIndex(), 0);
}

// A snapshot containing a non-map entry is dropped whole, keeping the previous list and emitting
// nothing. Document c arrives while b still exists and is ignored too. Once b is removed, a (2)
// plus c (5) gives 7 entries in one change signal, and a1 sits at index 1.
void TestLeaderboardVM::malformedSnapshotIgnored() {
    TestServices env;
    env.store.setDocument(QString(kPath) + "/a", {{"leaderboardArray", entries(2, "a")}});
    leaderboardVM vm;
    vm.listenLeaderboard("a1");
    QTRY_COMPARE(vm.leaderboardArrayAsStructs().size(), 2);
    QSignalSpy changed(&vm, &leaderboardVM::leaderboardArrayAsStructsChanged);
    env.store.setDocument(QString(kPath) + "/b", {{"leaderboardArray", docs::List{"not a map"}}});
    env.store.setDocument(QString(kPath) + "/c", {{"leaderboardArray", entries(5, "c")}});
    // Snapshots arrive in order: once the one without b is shown, the two with b were ignored.
    env.store.removeDocument(QString(kPath) + "/b");
    QTRY_COMPARE(vm.leaderboardArrayAsStructs().size(), 7);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(vm.yourIndex(), 1);
}

// With no documents the list stays empty, minutes and index are 0, and monthName follows the
// scheduler's current date.
void TestLeaderboardVM::emptyCollection() {
    TestServices env;
    leaderboardVM vm;
    vm.listenLeaderboard("x");
    QTRY_COMPARE(vm.monthName(), QLocale().standaloneMonthName(env.scheduler.now().date().month()));
    QVERIFY(vm.leaderboardArrayAsStructs().isEmpty());
    QCOMPARE(vm.lastUpdatedMinutes(), 0);
    QCOMPARE(vm.yourIndex(), 0);
}

// Checked right after the calls, so the second listenLeaderboard replaces the first listener
// synchronously and only one stays on kPath.
void TestLeaderboardVM::secondCallReplacesListener() {
    TestServices env;
    leaderboardVM vm;
    vm.listenLeaderboard("a");
    vm.listenLeaderboard("b");
    QCOMPARE(env.store.activeListenerCount(kPath), 1);
}

QTEST_MAIN(TestLeaderboardVM)
#include "tst_leaderboardvm.moc"
