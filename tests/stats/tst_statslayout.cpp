/*
 * Unit tests of the statistics layout helpers: the player's place among the leaderboard rows, the
 * window of rows shown around it, the unique-word sections a search leaves, the best word's tiles,
 * and the check on the past-leaderboards link. Small builders turn plain uid lists and letter maps
 * into the helpers' inputs. describe() flattens sections into "A:word,word" strings, so a whole
 * result compares in one QCOMPARE.
 */
#include "platform/UrlOpener.h"
#include "platform/ui/Browser.h"
#include "stats/StatsLayout.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestServices.h"

using lexaro::test::TestServices;

namespace {
// Each row repeats the uid in its text slots and fixes the rest (0.5, empty text, false), so rows
// differ only by uid.
QList<leaderboardObjects> rowsOf(const QStringList& uids) {
    QList<leaderboardObjects> rows;
    for (const QString& uid : uids)
        rows.append(leaderboardObjects{uid, 0.5, QString(), uid, false, uid});
    return rows;
}

QVariantMap wordsByLetter(const QMap<QString, QStringList>& filled) {
    QVariantMap map;
    // All 26 letters become keys. A letter absent from `filled` gets an empty list through
    // QMap::value's default.
    for (char c = 'A'; c <= 'Z'; ++c)
        map.insert(QString(QChar(c)), filled.value(QString(QChar(c))));
    return map;
}

QStringList describe(const QList<stats::UniqueWordSection>& sections) {
    QStringList out;
    for (const auto& s : sections)
        out.append(s.key + ":" + s.words.join(','));
    return out;
}
} // namespace

class TestStatsLayout : public QObject {
    Q_OBJECT
private slots:
    void rankPosition_data();
    void rankPosition();
    void rankWindow_data();
    void rankWindow();
    void uniqueWordSections_data();
    void uniqueWordSections();
    void bestWordTiles();
    void pastLeaderboardsLink_data();
    void pastLeaderboardsLink();
};

void TestStatsLayout::rankPosition_data() {
    QTest::addColumn<QStringList>("uids");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<qint64>("place");
    QTest::newRow("first") << QStringList{"a", "b", "c"} << "a" << 1LL;
    QTest::newRow("last") << QStringList{"a", "b", "c"} << "c" << 3LL;
    // Places count from 1, and 0 means absent. When a uid appears twice, the later row's place is
    // returned.
    QTest::newRow("twice: the later row") << QStringList{"a", "b", "a"} << "a" << 3LL;
    QTest::newRow("absent") << QStringList{"a", "b"} << "z" << 0LL;
    QTest::newRow("no rows") << QStringList{} << "a" << 0LL;
}

void TestStatsLayout::rankPosition() {
    QFETCH(QStringList, uids);
    QFETCH(QString, uid);
    QFETCH(qint64, place);
    QCOMPARE(stats::rankPosition(rowsOf(uids), uid), place);
}

void TestStatsLayout::rankWindow_data() {
    QTest::addColumn<qint64>("rowCount");
    QTest::addColumn<qint64>("yourIndex");
    QTest::addColumn<QList<qint64>>("indexes");
    // The window holds up to two rows on each side of the player's, cut at both ends. Index 7 of
    // 10 gives 5 to 9, index 0 gives 0 to 2, and no rows give an empty list.
    QTest::newRow("first") << 10LL << 0LL << QList<qint64>{0, 1, 2};
    QTest::newRow("second") << 10LL << 1LL << QList<qint64>{0, 1, 2, 3};
    QTest::newRow("middle") << 10LL << 7LL << QList<qint64>{5, 6, 7, 8, 9};
    QTest::newRow("last") << 10LL << 9LL << QList<qint64>{7, 8, 9};
    QTest::newRow("one row") << 1LL << 0LL << QList<qint64>{0};
    QTest::newRow("no rows") << 0LL << 0LL << QList<qint64>{};
}

void TestStatsLayout::rankWindow() {
    QFETCH(qint64, rowCount);
    QFETCH(qint64, yourIndex);
    QFETCH(QList<qint64>, indexes);
    QCOMPARE(stats::rankWindow(rowCount, yourIndex), indexes);
}

void TestStatsLayout::uniqueWordSections_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("sections");
    QStringList all;
    for (char c = 'A'; c <= 'Z'; ++c)
        all.append(QString(QChar(c)) + ":" +
                   (c == 'A'   ? "about,Abacus,apple"
                    : c == 'B' ? "bee"
                    : c == 'S' ? "slab"
                               : ""));
    QTest::newRow("no search: every letter, empty ones too") << "" << all;
    // The search picks the section of its first letter, ignoring case, and keeps words that begin
    // with the whole search. So "apple" is dropped, and "slab", which only contains "ab", is not
    // listed.
    QTest::newRow("ab: the A section only, slab is not listed") << "ab" << QStringList{"A:about,Abacus"};
    QTest::newRow("AB: the same") << "AB" << QStringList{"A:about,Abacus"};
    // A letter whose words all fail the search still yields its header, with no words.
    QTest::newRow("header without matching words") << "bx" << QStringList{"B:"};
    // A first character outside A to Z yields no sections, even when later characters are letters.
    QTest::newRow("first character a digit") << "9" << QStringList{};
    QTest::newRow("first character a space") << " a" << QStringList{};
}

void TestStatsLayout::uniqueWordSections() {
    QFETCH(QString, search);
    QFETCH(QStringList, sections);
    const QVariantMap map =
        wordsByLetter({{"A", {"about", "Abacus", "apple"}}, {"B", {"bee"}}, {"S", {"slab"}}});
    QCOMPARE(describe(stats::uniqueWordSections(map, search)), sections);
}

void TestStatsLayout::bestWordTiles() {
    // Letters with the status "disabled" or "gold" have no tile. The others keep their order and
    // status, with the letter in upper case.
    const QList<topWordLetterStruct> letters{{"p", "", "disabled"},  {"q", "q", "doubled"},  {"i", "i", "3"},
                                             {"x", "x", "disabled"}, {"z", "z", "trippled"}, {"e", "e", "0"},
                                             {"w", "w", "gold"}};
    const QList<stats::BestWordTile> tiles{
        {"q", "Q", "doubled"}, {"i", "I", "3"}, {"z", "Z", "trippled"}, {"e", "E", "0"}};
    QCOMPARE(stats::bestWordTiles(letters), tiles);
}

void TestStatsLayout::pastLeaderboardsLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https page") << "https://lexaro.example/leaderboards" << true;
    QTest::newRow("not configured") << "" << false;
    // Only an https address with a host is opened. Empty, file, javascript and host-less links are
    // refused.
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("a command scheme") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "https://" << false;
}

void TestStatsLayout::pastLeaderboardsLink() {
    QFETCH(QString, link);
    QFETCH(bool, opened);
    // Each row builds its own services, so the configured link and the recorded URLs start empty.
    // The helper's return value and the opener's record must agree.
    TestServices env;
    env.constants.pastLeaderboardsLink = link;
    QCOMPARE(platform::Browser::open(platform::Browser::pastLeaderboardsLink()), opened);
    QCOMPARE(env.urlOpener.opened, opened ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
}

LEXARO_TEST_MAIN(TestStatsLayout)

#include "tst_statslayout.moc"
