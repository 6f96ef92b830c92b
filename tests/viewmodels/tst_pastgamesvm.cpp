/*
 * Qt Test suite for PastGamesVM. It covers ad settings read from "ads/showads", announcements, the
 * signed-in player's games under a live listener, another player's games read once, and
 * last-online time. init resets the static listeners between tests. The fake store's read log and
 * listener counts show whether a load listened, read once, or refused to read. The game lists show
 * a "loading..." placeholder until data arrives and "nogamesplayed" for an empty collection.
 */
#include "platform/Dates.h"
#include "postgame/PastGamesVM.h"
#include "tests/support/TestServices.h"

#include <QTest>

using lexaro::test::TestServices;

namespace {
// Anonymous player "u1" with no e-mail; the tests sign in as this user when a current uid is
// needed.
const platform::AuthUser player{QStringLiteral("u1"), {}, true, false};

// Game map with fixed score and rank. gameDate is set only when a date is given, so tests can
// cover undated games. Entries in extra add keys or overwrite the defaults.
docs::Map game(const QString& word, std::optional<QDateTime> date, const docs::Map& extra = {}) {
    docs::Map g{{"highestword", word.toStdString()}, {"score", int64_t(12)}, {"rank", int64_t(2)}};
    if (date)
        g["gameDate"] = platform::toTimestamp(*date);
    for (auto& [k, v] : extra)
        g[k] = v;
    return g;
}

// Shape of one games document: its own date plus a list of games.
docs::Map gamesDoc(const QDateTime& date, docs::List games) {
    return {{"date", platform::toTimestamp(date)}, {"games", std::move(games)}};
}

// Reduces games to their yourTopWord values so that whole lists, placeholders included, can be
// compared in order.
QStringList topWords(const QList<gameObject>& games) {
    QStringList words;
    for (const auto& g : games)
        words.append(g.yourTopWord);
    return words;
}
} // namespace

class TestPastGamesVM : public QObject {
    Q_OBJECT
private slots:
    void init() { PastGamesVM::resetListenersForTests(); }
    void constructionDefaults();
    void adSettings_data();
    void adSettings();
    void missingAdDocumentKeepsSettings();
    void announcementsActiveOnlyAtMostTen();
    void announcementsNeedSignedInPlayer();
    void gamesSortedNewestFirstAcrossDocuments();
    void gamesPlaceholders();
    void unreadableGameSkipsItsDocument();
    void gameMapDefaults();
    void getGamesAnyReadsOnce();
    void idsOutsideOneSegmentReadNothing_data();
    void idsOutsideOneSegmentReadNothing();
    void lastOnline_data();
    void lastOnline();
};

// Before any listening: ads shown, 20 games, threshold 43200, two placeholder announcements with
// distinct ids, "loading..." in both game lists, and no listener started by the constructor.
void TestPastGamesVM::constructionDefaults() {
    TestServices env;
    PastGamesVM vm;
    QVERIFY(vm.showAds());
    QCOMPARE(vm.numGames(), 20);
    QCOMPARE(vm.secondsThreshhold(), 43200);
    QCOMPARE(vm.announcements().size(), 2);
    QVERIFY(vm.announcements()[0].id != vm.announcements()[1].id);
    QCOMPARE(topWords(vm.gameObjectsArrayAsStructs()), QStringList{"loading..."});
    QCOMPARE(topWords(vm.gameObjectsArrayAsStructsAny()), QStringList{"loading..."});
    QCOMPARE(env.store.activeListenerCount(), 0);
}

// When the document exists, showads is taken only as a bool. numgames and seconds are taken only
// as integers; otherwise they become 15 and 43201, not the constructor's 20 and 43200.
void TestPastGamesVM::adSettings_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("show");
    QTest::addColumn<qint64>("games");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("all given") << QVariantMap{{"showads", false}, {"numgames", 3}, {"seconds", 60}} << false
                               << 3LL << 60LL;
    QTest::newRow("only showads") << QVariantMap{{"showads", false}} << false << 15LL << 43201LL;
    QTest::newRow("wrong types") << QVariantMap{{"showads", "no"}, {"numgames", 2.0}, {"seconds", "1"}}
                                 << true << 15LL << 43201LL;
}

void TestPastGamesVM::adSettings() {
    QFETCH(QVariantMap, stored);
    QFETCH(bool, show);
    QFETCH(qint64, games);
    QFETCH(qint64, seconds);
    TestServices env;
    docs::Map doc;
    // Each QVariant becomes the matching docs type: bool, Int as int64, double, or else text. The
    // "wrong types" row therefore stores a double for numgames and text for the other two keys.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QVariant& v = it.value();
        if (v.typeId() == QMetaType::Bool)
            doc[it.key().toStdString()] = v.toBool();
        else if (v.typeId() == QMetaType::Int)
            doc[it.key().toStdString()] = int64_t(v.toInt());
        else if (v.typeId() == QMetaType::Double)
            doc[it.key().toStdString()] = v.toDouble();
        else
            doc[it.key().toStdString()] = v.toString().toStdString();
    }
    env.store.setDocument("ads/showads", doc);
    PastGamesVM vm;
    vm.listenShowAds();
    // The second call must not add a listener; exactly one stays on "ads/showads".
    vm.listenShowAds();
    QTRY_COMPARE(vm.numGames(), games);
    QCOMPARE(vm.showAds(), show);
    QCOMPARE(vm.secondsThreshhold(), seconds);
    QCOMPARE(env.store.activeListenerCount("ads/showads"), 1);
    QVERIFY(env.log.contains("SHOWIGN ADS!?!?\?!?!?"));
}

// With no ad document, only the empty-data line is logged, and numGames and the threshold keep the
// constructor's 20 and 43200.
void TestPastGamesVM::missingAdDocumentKeepsSettings() {
    TestServices env;
    PastGamesVM vm;
    vm.listenShowAds();
    QTRY_VERIFY(env.log.contains("Document data was empty.6"));
    QCOMPARE(vm.numGames(), 20);
    QCOMPARE(vm.secondsThreshhold(), 43200);
}

// Eleven active documents and one inactive one: only active announcements are shown, capped at 10.
// The list is empty right after listening, so the two placeholders are cleared synchronously.
// content defaults to empty text.
void TestPastGamesVM::announcementsActiveOnlyAtMostTen() {
    TestServices env;
    env.auth.setCurrentUser(player);
    for (int i = 0; i < 11; ++i)
        env.store.setDocument(QStringLiteral("announcements/a%1").arg(i, 2, 10, QLatin1Char('0')),
                              {{"active", true}, {"title", QStringLiteral("t%1").arg(i).toStdString()}});
    env.store.setDocument("announcements/z", {{"active", false}, {"title", "hidden"}});
    PastGamesVM vm;
    vm.listenAnnouncements();
    QVERIFY(vm.announcements().isEmpty());
    QTRY_COMPARE(vm.announcements().size(), 10);
    for (const auto& a : vm.announcements())
        QVERIFY(a.title != "hidden");
    QCOMPARE(vm.announcements().first().content, QString());
}

// Without a signed-in user, listenAnnouncements still clears the placeholders but starts no
// listener.
void TestPastGamesVM::announcementsNeedSignedInPlayer() {
    TestServices env;
    PastGamesVM vm;
    vm.listenAnnouncements();
    QVERIFY(vm.announcements().isEmpty());
    QCOMPARE(env.store.activeListenerCount(), 0);
}

// Games from every document are merged and sorted by their own gameDate, newest first, whatever
// the document dates are. "eleven" sits in the document dated hour 1 yet comes first. Emptying
// that document later drops its game, which shows the listener stays live.
void TestPastGamesVM::gamesSortedNewestFirstAcrossDocuments() {
    TestServices env;
    env.auth.setCurrentUser(player);
    const QDateTime day = env.scheduler.now().addDays(-1);
    const auto at = [&](qint64 hour) { return day.addSecs(hour * 3600); };
    env.store.setDocument("users/u1/games/2026-03",
                          gamesDoc(at(10), {game("ten", at(10)), game("nine", at(9))}));
    env.store.setDocument("users/u1/games/2026-02", gamesDoc(at(1), {game("eleven", at(11))}));
    PastGamesVM vm;
    vm.getGames();
    QCOMPARE(topWords(vm.gameObjectsArrayAsStructs()), QStringList{"loading..."});
    QTRY_COMPARE(topWords(vm.gameObjectsArrayAsStructs()), (QStringList{"eleven", "ten", "nine"}));
    QCOMPARE(vm.gamesArrayAllRaw().size(), 3);
    // The listener stays live.
    env.store.setDocument("users/u1/games/2026-02", gamesDoc(at(1), {}));
    QTRY_COMPARE(topWords(vm.gameObjectsArrayAsStructs()), (QStringList{"ten", "nine"}));
}

// A signed-in player with no documents gets "nogamesplayed". getGamesAny with an empty id leaves
// "loading..." in place even after events run, and reads nothing.
void TestPastGamesVM::gamesPlaceholders() {
    TestServices env;
    env.auth.setCurrentUser(player);
    PastGamesVM vm;
    vm.getGames();
    QTRY_COMPARE(topWords(vm.gameObjectsArrayAsStructs()), QStringList{"nogamesplayed"});
    vm.getGamesAny(QString());
    QCOMPARE(topWords(vm.gameObjectsArrayAsStructsAny()), QStringList{"loading..."});
    QTest::qWait(0);
    QCOMPARE(topWords(vm.gameObjectsArrayAsStructsAny()), QStringList{"loading..."});
    QVERIFY(env.store.readLog().isEmpty());
}

// The non-integer letter count makes the whole document "a" unreadable, so "ok1" is lost with
// "bad". Document c, whose "games" is not a list, is dropped as well, which leaves only "ok2".
void TestPastGamesVM::unreadableGameSkipsItsDocument() {
    TestServices env;
    env.auth.setCurrentUser(player);
    const QDateTime t = env.scheduler.now();
    env.store.setDocument(
        "users/u1/games/a",
        gamesDoc(t, {game("bad", t, {{"gameLetters", docs::Map{{"A", 1.5}}}}), game("ok1", t)}));
    env.store.setDocument("users/u1/games/b", gamesDoc(t.addSecs(-5), {game("ok2", t)}));
    env.store.setDocument("users/u1/games/c",
                          {{"date", platform::toTimestamp(t.addSecs(-9))}, {"games", "x"}});
    PastGamesVM vm;
    vm.getGames();
    QTRY_COMPARE(topWords(vm.gameObjectsArrayAsStructs()), QStringList{"ok2"});
}

// parseGameObject without gameDate uses the scheduler's now and secondAgo 0. A given gameLetters
// map replaces the defaults instead of merging, with values turned into text, so 3 becomes "3" and
// "A" is gone. Without gameLetters the defaults are used, and a date 90 s old gives secondAgo 90.
void TestPastGamesVM::gameMapDefaults() {
    TestServices env;
    const docs::Map defaults{{"A", "disabled"}};
    auto parsed = PastGamesVM::parseGameObject(
        game("w", std::nullopt, {{"gameLetters", docs::Map{{"q", 3}}}}), defaults);
    QVERIFY(parsed);
    QCOMPARE(parsed->secondAgo, 0);
    QCOMPARE(parsed->date, env.scheduler.now());
    QCOMPARE(parsed->allLetters, (QVariantMap{{"q", "3"}}));
    parsed = PastGamesVM::parseGameObject(game("w", env.scheduler.now().addSecs(-90)), defaults);
    QCOMPARE(parsed->secondAgo, 90);
    QCOMPARE(parsed->allLetters, (QVariantMap{{"A", "disabled"}}));
}

// getGamesAny fills only the Any list by a single read: the player's own list keeps "loading..."
// and no listener remains.
void TestPastGamesVM::getGamesAnyReadsOnce() {
    TestServices env;
    const QDateTime t = env.scheduler.now();
    env.store.setDocument("users/u2/games/a", gamesDoc(t, {game("theirs", t)}));
    PastGamesVM vm;
    vm.getGamesAny("u2");
    QTRY_COMPARE(topWords(vm.gameObjectsArrayAsStructsAny()), QStringList{"theirs"});
    QCOMPARE(topWords(vm.gameObjectsArrayAsStructs()), QStringList{"loading..."});
    QCOMPARE(env.store.activeListenerCount(), 0);
}

// For each of the three loaders, one row with an empty id and one with an id containing slashes.
void TestPastGamesVM::idsOutsideOneSegmentReadNothing_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("uid");
    for (const char* load : {"games of", "own games", "last online"}) {
        QTest::addRow("%s, empty id", load) << load << QString();
        QTest::addRow("%s, slash in id", load) << load << "u2/games/x/y";
    }
}

// The "own games" rows sign in a user carrying the bad uid. No row may read the store or leave a
// listener behind.
void TestPastGamesVM::idsOutsideOneSegmentReadNothing() {
    QFETCH(QString, load);
    QFETCH(QString, uid);
    TestServices env;
    env.store.setDocument("lastonline/u2", {{"gameID", "g"}});
    PastGamesVM vm;
    if (load == "games of") {
        vm.getGamesAny(uid);
    } else if (load == "own games") {
        platform::AuthUser user = player;
        user.uid = uid;
        env.auth.setCurrentUser(user);
        vm.getGames();
    } else {
        vm.getLastOnline(uid);
    }
    QTest::qWait(0);
    QVERIFY(env.store.readLog().isEmpty());
    QCOMPARE(env.store.activeListenerCount(), 0);
}

// seconds is the expected lastOnlineSeconds; a document without "lastonline", or no document at
// all, gives 0.
void TestPastGamesVM::lastOnline_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("hasTime");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("two minutes ago") << true << true << 120LL;
    QTest::newRow("no lastonline key") << true << false << 0LL;
    QTest::newRow("no document") << false << false << 0LL;
}

void TestPastGamesVM::lastOnline() {
    QFETCH(bool, exists);
    QFETCH(bool, hasTime);
    QFETCH(qint64, seconds);
    TestServices env;
    if (exists) {
        docs::Map doc{{"gameID", "g"}};
        if (hasTime)
            doc["lastonline"] = platform::toTimestamp(env.scheduler.now().addSecs(-120));
        env.store.setDocument("lastonline/u2", doc);
    }
    PastGamesVM vm;
    // Seeded with 7 so the next check shows that getLastOnline resets the value to 0
    // synchronously, before the read completes.
    vm.setLastOnlineSeconds(7);
    vm.getLastOnline("u2");
    QCOMPARE(vm.lastOnlineSeconds(), 0);
    // Two log entries when the document exists, one when it doesn't; the empty-data line appears
    // only in the latter case.
    QTRY_COMPARE(env.log.size(), exists ? 2 : 1);
    QCOMPARE(vm.lastOnlineSeconds(), seconds);
    QCOMPARE(env.log.contains("Document data was empty.6"), !exists);
}

QTEST_MAIN(TestPastGamesVM)
#include "tst_pastgamesvm.moc"
