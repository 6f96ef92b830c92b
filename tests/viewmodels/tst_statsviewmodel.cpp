/*
 * Qt Test suite for statsViewModel. It covers the stats summary, personal stats (best-word tiles
 * and word frequencies), rating history, unique words grouped by first letter, and refreshes that
 * call a cloud function and then reload. Each load has a loading flag that is true from
 * construction or from the call and clears once the load settles, whatever the outcome. Invalid
 * uids must lead to no store read and no listener.
 */
#include "stats/statsViewModel.h"
#include "tests/support/TestServices.h"

#include <QSignalSpy>
#include <QTest>

using lexaro::test::FakeFunctions;
using lexaro::test::TestServices;

namespace {
// Flattens tiles to "letter:type" so tests can compare letter and type together in order.
QStringList tiles(const QList<topWordLetterStruct>& list) {
    QStringList out;
    for (const auto& t : list)
        out.append(t.letter + ":" + t.type);
    return out;
}
} // namespace

class TestStatsViewModel : public QObject {
    Q_OBJECT
private slots:
    void constructionDefaults();
    void summaryLoad();
    void summaryMissingKeepsZeros();
    void ratingHistory_data();
    void ratingHistory();
    void bestWordTiles_data();
    void bestWordTiles();
    void frequencyDefaults();
    void uniqueWordsByLetter();
    void uniqueWordsTargets();
    void idsOutsideOneSegmentReadNothing_data();
    void idsOutsideOneSegmentReadNothing();
    void refreshReloadsWhateverTheOutcome_data();
    void refreshReloadsWhateverTheOutcome();
};

// Defaults: an empty summary, all four loading flags set, one placeholder graph point, one
// disabled tile with an empty letter, bestWordData {"": 1} and 26 game letters.
void TestStatsViewModel::constructionDefaults() {
    TestServices env;
    statsViewModel vm;
    QCOMPARE(vm.statsSummary(), statsSummaryStruct{});
    QVERIFY(vm.statsSummaryLoading() && vm.ratingsToGraphLoading() && vm.uniqueWordListLoading() &&
            vm.frequencyDataAnyLoading());
    QCOMPARE(vm.ratingsToGraph().size(), 1);
    QCOMPARE(tiles(vm.bestWordArray()), QStringList{":disabled"});
    QCOMPARE(vm.bestWordData(), (QVariantMap{{"", 1LL}}));
    QCOMPARE(vm.bestWordGameLetters().size(), 26);
}

// rating, rank and gamesplayed are read into the summary along with the uid. "uniquewords" given
// as text is ignored, leaving 0. The flag is set synchronously by the call.
void TestStatsViewModel::summaryLoad() {
    TestServices env;
    env.store.setDocument("users/u1/statssummary/statssummary",
                          {{"rating", 0.61}, {"rank", 3}, {"gamesplayed", 1000}, {"uniquewords", "many"}});
    statsViewModel vm;
    vm.loadStatsSummary("u1");
    QVERIFY(vm.statsSummaryLoading());
    QTRY_VERIFY(!vm.statsSummaryLoading());
    QCOMPARE(vm.statsSummary(), (statsSummaryStruct{"u1", 0.61, 3, 1000, 0}));
}

// A missing document clears the flag, keeps the summary at zero and logs the empty-data line.
void TestStatsViewModel::summaryMissingKeepsZeros() {
    TestServices env;
    statsViewModel vm;
    vm.loadStatsSummary("u1");
    QTRY_VERIFY(!vm.statsSummaryLoading());
    QCOMPARE(vm.statsSummary(), statsSummaryStruct{});
    QVERIFY(env.log.contains("Document data was empty.6"));
}

// Points come from both documents in order. Only positive doubles count, so the zero, the negative
// value and the integer entry each document carries are skipped. When nothing qualifies, one point
// with rating 0 remains.
void TestStatsViewModel::ratingHistory_data() {
    QTest::addColumn<QList<double>>("first");
    QTest::addColumn<QList<double>>("second");
    QTest::addColumn<QList<double>>("points");
    QTest::newRow("skips zero and negative")
        << QList<double>{0.51, 0, -1} << QList<double>{0.53} << QList<double>{0.51, 0.53};
    QTest::newRow("nothing positive") << QList<double>{0, -0.5} << QList<double>{} << QList<double>{0};
}

void TestStatsViewModel::ratingHistory() {
    QFETCH(QList<double>, first);
    QFETCH(QList<double>, second);
    QFETCH(QList<double>, points);
    TestServices env;
    const auto doc = [](const QList<double>& ratings) {
        docs::List entries;
        for (double r : ratings)
            entries.push_back(docs::Map{{"topNRating", r}, {"gameid", "g"}});
        entries.push_back(docs::Map{{"topNRating", int64_t(1)}}); // an integer is not a rating
        return docs::Map{{"leaderboardarray", entries}};
    };
    env.store.setDocument("newleaderboardusers/u1/leaderboardarray/0001", doc(first));
    env.store.setDocument("newleaderboardusers/u1/leaderboardarray/0002", doc(second));
    statsViewModel vm;
    vm.loadRatingHistory("u1");
    QTRY_VERIFY(!vm.ratingsToGraphLoading());
    QList<double> got;
    for (qsizetype i = 0; i < vm.ratingsToGraph().size(); ++i) {
        got.append(vm.ratingsToGraph()[i].rating);
        // Real points are numbered 1, 2, ...; the lone placeholder point has number 0.
        QCOMPARE(vm.ratingsToGraph()[i].number, points == QList<double>{0} ? 0 : i + 1);
    }
    QCOMPARE(got, points);
}

// Tiles are a leading disabled placeholder, then one tile per letter of "qiz". Each tile's type is
// looked up under its uppercase letter in allletters, with the integer 3 rendered "3" and an
// absent letter getting "0". Without allletters every tile is "disabled".
void TestStatsViewModel::bestWordTiles_data() {
    QTest::addColumn<bool>("withLetters");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("letters given") << true << QStringList{":disabled", "q:doubled", "i:3", "z:0"};
    QTest::newRow("no letters") << false
                                << QStringList{":disabled", "q:disabled", "i:disabled", "z:disabled"};
}

void TestStatsViewModel::bestWordTiles() {
    QFETCH(bool, withLetters);
    QFETCH(QStringList, expected);
    TestServices env;
    docs::Map doc{{"topWord", docs::Map{{"word", "qiz"}, {"points", 30}}}};
    if (withLetters)
        doc["allletters"] = docs::Map{{"Q", "doubled"}, {"I", 3}};
    env.store.setDocument("users/u1/advancedstats/personalstats", doc);
    statsViewModel vm;
    vm.loadPersonalStats("u1");
    QTRY_VERIFY(!vm.frequencyDataAnyLoading());
    QCOMPARE(tiles(vm.bestWordArray()), expected);
    QCOMPARE(vm.bestWordData().value("points"), QVariant(30LL));
}

// A frequency entry without "frequency" gets 0. With no topWord, bestWordData becomes {"a": 1} and
// only the placeholder tile remains. An empty frequency array leaves one placeholder entry with an
// empty word.
void TestStatsViewModel::frequencyDefaults() {
    TestServices env;
    env.store.setDocument("users/u1/advancedstats/personalstats",
                          {{"wordfrequencyarray", docs::List{docs::Map{{"word", "cat"}, {"frequency", 4}},
                                                             docs::Map{{"word", "dog"}}}}});
    statsViewModel vm;
    vm.loadPersonalStats("u1");
    QTRY_VERIFY(!vm.frequencyDataAnyLoading());
    QCOMPARE(vm.frequencyData().size(), 2);
    QCOMPARE(vm.frequencyData()[0].frequency, 4);
    QCOMPARE(vm.frequencyData()[1].frequency, 0);
    QCOMPARE(vm.bestWordData(), (QVariantMap{{"a", 1LL}}));
    QCOMPARE(tiles(vm.bestWordArray()), QStringList{":disabled"});

    env.store.setDocument("users/u1/advancedstats/personalstats", {{"wordfrequencyarray", docs::List{}}});
    vm.loadPersonalStats("u1");
    QTRY_VERIFY(!vm.frequencyDataAnyLoading());
    QCOMPARE(vm.frequencyData().size(), 1);
    QCOMPARE(vm.frequencyData()[0].word, QString());
}

// Loading the signed-in user's own words groups them under 26 uppercase keys by first letter,
// keeping each word's case. Words starting with a digit, and the empty word, are left out of the
// groups but stay among the five raw words.
void TestStatsViewModel::uniqueWordsByLetter() {
    TestServices env;
    env.auth.setCurrentUser(platform::AuthUser{"u1", {}, true, false});
    env.store.setDocument("users/u1/wordarrayunique/1",
                          {{"words", docs::List{"apple", "Axe", "9lives", "bee", ""}}});
    statsViewModel vm;
    vm.loadUniqueWords("u1");
    QTRY_VERIFY(!vm.uniqueWordListLoading());
    QCOMPARE(vm.uniqueWordList().size(), 26);
    QCOMPARE(vm.uniqueWordList().value("A").toStringList(), (QStringList{"apple", "Axe"}));
    QCOMPARE(vm.uniqueWordList().value("B").toStringList(), QStringList{"bee"});
    QCOMPARE(vm.uniqueWordList().value("Z").toStringList(), QStringList{});
    QCOMPARE(vm.wordArrayRaw().size(), 5);
}

// With nobody signed in, only the flag clears. When the uid differs from the signed-in user,
// results go to uniqueWordListAny and the own list stays empty.
void TestStatsViewModel::uniqueWordsTargets() {
    TestServices env;
    env.store.setDocument("users/u2/wordarrayunique/1", {{"words", docs::List{"cat"}}});
    env.store.setDocument("users/u3/wordarrayunique/1", {{"words", "cat"}});
    statsViewModel vm;
    vm.loadUniqueWords("u2"); // nobody signed in: only the flag clears
    QTRY_VERIFY(!vm.uniqueWordListLoading());
    QVERIFY(vm.uniqueWordListAny().isEmpty());

    env.auth.setCurrentUser(platform::AuthUser{"u1", {}, true, false});
    vm.loadUniqueWords("u2");
    QTRY_VERIFY(!vm.uniqueWordListLoading());
    QCOMPARE(vm.uniqueWordListAny().value("C").toStringList(), QStringList{"cat"});
    QVERIFY(vm.uniqueWordList().isEmpty());

    vm.loadUniqueWords("u3"); // "words" not a list: both lists keep their contents
    QTRY_VERIFY(!vm.uniqueWordListLoading());
    QCOMPARE(vm.uniqueWordListAny().value("C").toStringList(), QStringList{"cat"});
}

// For each of the four loaders, one row with an empty id and one with an id containing slashes.
void TestStatsViewModel::idsOutsideOneSegmentReadNothing_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("uid");
    for (const char* load : {"summary", "personal", "ratings", "unique words"}) {
        QTest::addRow("%s, empty id", load) << load << QString();
        QTest::addRow("%s, slash in id", load) << load << "u2/wordarrayunique/1/x";
    }
}

void TestStatsViewModel::idsOutsideOneSegmentReadNothing() {
    QFETCH(QString, load);
    QFETCH(QString, uid);
    TestServices env;
    statsViewModel vm;
    if (load == "summary")
        vm.loadStatsSummary(uid);
    else if (load == "personal")
        vm.loadPersonalStats(uid);
    else if (load == "ratings")
        vm.loadRatingHistory(uid);
    else
        vm.loadUniqueWords(uid);
    QTest::qWait(0);
    QVERIFY(env.store.readLog().isEmpty());
    QCOMPARE(env.store.activeListenerCount(), 0);
}

// logged is the expected start of the log: an error in platform::kFunctionsErrorDomain logs its
// code, message and details as JSON. Rows with an empty list check no prefix at all.
void TestStatsViewModel::refreshReloadsWhateverTheOutcome_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("answered") << false << "" << QStringList{};
    QTest::newRow("own domain error")
        << true << platform::kFunctionsErrorDomain << QStringList{"13", "internal", "{\"why\":\"x\"}"};
    QTest::newRow("transport error") << true << "NSURLErrorDomain" << QStringList{};
}

void TestStatsViewModel::refreshReloadsWhateverTheOutcome() {
    QFETCH(bool, fails);
    QFETCH(QString, domain);
    QFETCH(QStringList, logged);
    TestServices env;
    env.store.setDocument("users/u1/statssummary/statssummary", {{"gamesplayed", 7}});
    // Both refresh functions get the same outcome, so each row covers the summary and the
    // personal-stats refresh alike.
    for (const char* name : {"statsSummaryManual", "personalStats"}) {
        if (fails)
            env.functions.fail(name, FakeFunctions::error(13, "internal", docs::Map{{"why", "x"}}, domain));
        else
            env.functions.answer(name, docs::Map{});
    }
    statsViewModel vm;
    vm.refreshStatsSummary("u1");
    // The flag is set synchronously. Whether the function answers or fails, the summary is then
    // reloaded from the store, shown by gamesPlayed 7.
    QVERIFY(vm.statsSummaryLoading());
    QTRY_COMPARE(vm.statsSummary().gamesPlayed, 7);
    QVERIFY(!vm.statsSummaryLoading());
    QCOMPARE(env.log.mid(0, logged.size()), logged);

    vm.refreshPersonalStats("u1");
    QTRY_VERIFY(!vm.frequencyDataAnyLoading());
    // The personal-stats refresh ends with a read of the personalstats document, after calling
    // "personalStats" with {"userUid": uid}.
    QCOMPARE(env.store.readLog().last(), QString("users/u1/advancedstats/personalstats"));
    QCOMPARE(*env.functions.callsTo("personalStats").first().data, docs::Value(docs::Map{{"userUid", "u1"}}));
}

QTEST_MAIN(TestStatsViewModel)
#include "tst_statsviewmodel.moc"
