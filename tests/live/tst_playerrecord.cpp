// The player's record, the ad-free time, the settings calls and the country guessed from the IP.

#include "tests/live/LiveFixture.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

using namespace lexaro::test;

// Live-environment tests for how the view model reads the player's user document into its user
// record, tracks when an ad was last watched, sends settings changes through callable functions,
// renames the user, fills in a country from an IP lookup and counts days between two moments. Each
// test builds a LiveEnv, seeds documents, auth state or failures in its services, and calls the
// view model. It then runs settle() so queued snapshots and replies arrive before it checks
// env.model(), the service log and the recorded calls. The metatype declaration lets an optional
// byte array serve as a data column for the IP reply.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// Builds a complete user document and applies the overrides in extra: a null value removes that
// key so rows can test a missing field, and any other value replaces or adds one. For example,
// {{"uid", nullptr}} yields the document without uid.
docs::Map playerDocument(const docs::Map& extra = {}) {
    docs::Map doc{{"username", "ann"}, {"uid", "u1"}, {"country", "fr"},   {"autoplay", false},
                  {"rating", 0.42},    {"rank", 7},   {"gamesplayed", 30}, {"uniquewords", 210}};
    for (auto& [k, v] : extra) {
        if (v.isNull())
            doc.erase(k);
        else
            doc[k] = v;
    }
    return doc;
}

// Flattens the compared fields into one pipe-separated string in the order username, uid, country,
// countryCode, autoJoin, type, timeOfAlert, accountAge. The six strings go through one
// multi-argument arg call and the two numbers through separate arg calls, so each row can state
// the whole record as one text.
QString describe(const userStruct& u) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(u.username, u.uid, u.country, u.countryCode, u.autoJoin ? "on" : "off", u.type)
        .arg(u.timeOfAlert)
        .arg(u.accountAge);
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows its namesake runs
// over.
class TestPlayerRecord : public QObject {
    Q_OBJECT
private slots:
    void recordReader_data();
    void recordReader();
    void listenerErrorGivesPlaceholder();
    void alertDurationSurvivesSnapshots();
    void adFreeTime_data();
    void adFreeTime();
    void settingsCalls_data();
    void settingsCalls();
    void usernameChange_data();
    void usernameChange();
    void countryFromIp_data();
    void countryFromIp();
    void daysBetween_data();
    void daysBetween();
};

void TestPlayerRecord::recordReader_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<docs::Map>("document");
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<QString>("log");    // empty: nothing logged
    QTest::addColumn<QString>("record"); // "unchanged" or username|uid|country|code|autoJoin|type|alert|age

    // The record the view model falls back to when it cannot use the document: a loading name,
    // United States and USA, auto-join on and account age 1.
    const QString placeholder = "loading...||United States|USA|on||0.7|1";
    const QString unchanged = "unchanged";
    // Gives a creation timestamp the given number of hours before the scheduler's default start;
    // 36 hours back turns accountAge from 0 into 1.
    const auto created = [](qint64 hoursAgo) {
        return docs::Value(platform::toTimestamp(ManualScheduler::defaultStart().addSecs(-hoursAgo * 3600)));
    };
    // With no countrycode field, countryCode copies the country; anonymous auth gives type
    // Anonymous, and a boolean false autoplay gives off.
    QTest::newRow("full, code from country")
        << true << playerDocument() << true << QString() << "ann|u1|fr|fr|off|Anonymous|0.7|0";
    QTest::newRow("signed-in account") << true << playerDocument({{"countrycode", "FR"}}) << false
                                       << QString() << "ann|u1|fr|FR|off|Signed In|0.7|0";
    // A country name is turned into a two-letter country value while countryCode keeps the raw
    // text. An unknown name falls back to us, as the next row shows.
    QTest::newRow("country name") << true << playerDocument({{"country", "germany"}}) << true << QString()
                                  << "ann|u1|de|germany|off|Anonymous|0.7|0";
    QTest::newRow("unknown country name") << true << playerDocument({{"country", "Atlantis"}}) << true
                                          << QString() << "ann|u1|us|Atlantis|off|Anonymous|0.7|0";
    // A non-boolean autoplay, even the text no, ends as on, so in these rows only boolean false
    // turns auto-join off.
    QTest::newRow("autoplay as text") << true << playerDocument({{"autoplay", "no"}}) << true << QString()
                                      << "ann|u1|fr|fr|on|Anonymous|0.7|0";
    // Wrongly typed fields are dropped: the username is empty and countryCode falls back to the
    // country. The record starts with a pipe, so the test body skips the numeric checks for this
    // row.
    QTest::newRow("mistyped fields") << true
                                     << playerDocument(
                                            {{"username", 5}, {"countrycode", 3}, {"rating", "high"}})
                                     << true << QString() << "|u1|fr|fr|off|Anonymous|0.7|0";
    QTest::newRow("created 36 hours ago") << true << playerDocument({{"datecreated", created(36)}}) << true
                                          << QString() << "ann|u1|fr|fr|off|Anonymous|0.7|1";
    // Rows with a log expect exactly that one line. A missing document, an empty one or one
    // without username resets the record to the placeholder. A missing uid, autoplay or country
    // leaves the record exactly as it was before the read.
    QTest::newRow("missing document")
        << false << docs::Map{} << true << "Document data was empty.6" << placeholder;
    QTest::newRow("empty document") << true << docs::Map{} << true << "Document data was empty.26"
                                    << placeholder;
    QTest::newRow("no username") << true << playerDocument({{"username", nullptr}}) << true
                                 << "Document data was empty.26" << placeholder;
    QTest::newRow("no uid") << true << playerDocument({{"uid", nullptr}}) << true
                            << "Document data was empty.27" << unchanged;
    QTest::newRow("no autoplay") << true << playerDocument({{"autoplay", nullptr}}) << true
                                 << "Document data was empty.28" << unchanged;
    QTest::newRow("no country") << true << playerDocument({{"country", nullptr}}) << true
                                << "Document data was empty.28" << unchanged;
}

void TestPlayerRecord::recordReader() {
    QFETCH(bool, exists);
    QFETCH(docs::Map, document);
    QFETCH(bool, anonymous);
    QFETCH(QString, log);
    QFETCH(QString, record);
    LiveEnv env;
    // The signed-in user's anonymous flag decides the record type, and uid u1 selects the document
    // path users/u1.
    env.services.auth.setCurrentUser(platform::AuthUser{"u1", "ann@example.org", anonymous, false});
    if (exists)
        env.services.store.setDocument("users/u1", document);
    // Copy taken before the read so the unchanged rows can compare the whole record field by
    // field.
    const userStruct before = env.model().user;
    env.vm.getUserData();
    settle();
    if (record == QLatin1String("unchanged"))
        QVERIFY(env.model().user == before);
    else
        QCOMPARE(describe(env.model().user), record);
    QCOMPARE(env.services.log, log.isEmpty() ? QStringList() : QStringList{log});
    // No row in this table produces a premium user.
    QVERIFY(!env.model().user.premium);
    // Numbers are checked only for rows whose record starts with ann|, meaning full reads. Each of
    // those documents carries a rating, so 0.42 is expected.
    if (record.startsWith("ann|")) {
        QCOMPARE(env.model().user.rating, document.count("rating") ? 0.42 : 0.0);
        QCOMPARE(env.model().user.gamesPlayed, 30);
        QCOMPARE(env.model().user.uniqueWords, 210);
    }
    // None of these documents sets country to Pending, so no IP lookup is made; countryFromIp
    // covers that case.
    QCOMPARE(env.services.geoIp.lookupCount(), 0);
}

// A listener error after a good read replaces the record with the placeholder and logs the error
// text. The listener keeps running, though, so a later merge delivers a fresh snapshot that
// restores the full record.
void TestPlayerRecord::listenerErrorGivesPlaceholder() {
    LiveEnv env;
    env.services.store.setDocument("users/u1", playerDocument());
    env.vm.getUserData();
    settle();
    env.services.store.emitListenerError("users/u1", "offline");
    settle();
    QCOMPARE(describe(env.model().user), QStringLiteral("loading...||United States|USA|on||0.7|1"));
    QCOMPARE(env.services.log.last(), QStringLiteral("Error getting documents: offline"));
    // The next good snapshot brings the record back.
    env.services.store.mergeDocument("users/u1", {{"rank", 8}});
    settle();
    QCOMPARE(env.model().user.rank, 8);
    QCOMPARE(env.model().user.username, QStringLiteral("ann"));
}

// An alert duration set on the view model is written to preferences and survives later snapshots,
// which would otherwise bring back the 0.7 seen after the first read. A duration of 0 is kept as 0
// and not treated as unset.
void TestPlayerRecord::alertDurationSurvivesSnapshots() {
    LiveEnv env;
    env.services.store.setDocument("users/u1", playerDocument());
    env.vm.getUserData();
    settle();
    QCOMPARE(env.model().user.timeOfAlert, 0.7);
    env.vm.setTimeOfAlert(1.5);
    QCOMPARE(env.model().user.timeOfAlert, 1.5);
    env.services.store.mergeDocument("users/u1", {{"rank", 9}});
    settle();
    QCOMPARE(env.model().user.rank, 9);
    QCOMPARE(env.model().user.timeOfAlert, 1.5);
    // Zero is stored and used as zero.
    env.vm.setTimeOfAlert(0);
    QCOMPARE(env.services.preferences.value("timeOfAlert").toDouble(), 0.0);
    env.services.store.mergeDocument("users/u1", {{"rank", 10}});
    settle();
    QCOMPARE(env.model().user.timeOfAlert, 0.0);
}

void TestPlayerRecord::adFreeTime_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<docs::Map>("document");
    QTest::addColumn<bool>("failing"); // a listener error follows the first snapshot
    QTest::addColumn<QDateTime>("start");
    // The view model is built at the clock's start; the snapshot arrives a minute later.
    const QDateTime built = ManualScheduler::defaultStart();
    // The ad was watched 600 seconds, ten minutes, before the view model was built.
    const QDateTime watched = built.addSecs(-600);
    const docs::Map watchedDoc{{"timeWatchedAd", platform::toTimestamp(watched)}};
    // A valid timestamp gives the watched time itself as the expected start.
    QTest::newRow("watched") << true << watchedDoc << false << watched;
    // Without a usable timestamp, the expected start is the snapshot's arrival time (built plus 60
    // seconds) minus 43'205 seconds. The missing-document row expects the same offset taken from
    // build time instead.
    QTest::newRow("never watched") << true << docs::Map{{"username", "ann"}} << false
                                   << built.addSecs(60 - 43'205);
    QTest::newRow("mistyped") << true << docs::Map{{"timeWatchedAd", "yesterday"}} << false
                              << built.addSecs(60 - 43'205);
    QTest::newRow("missing document") << false << docs::Map{} << false << built.addSecs(-43'205);
    // A listener error after the first snapshot leaves the watched time from that snapshot in
    // place.
    QTest::newRow("listener error") << true << watchedDoc << true << watched;
}

void TestPlayerRecord::adFreeTime() {
    QFETCH(bool, exists);
    QFETCH(docs::Map, document);
    QFETCH(bool, failing);
    QFETCH(QDateTime, start);
    LiveEnv env;
    // Moves the clock 60 seconds past build time so that snapshot-based and build-based results
    // differ.
    env.services.scheduler.advance(60'000);
    if (exists)
        env.services.store.setDocument("users/u1", document);
    env.vm.listenTimeWatchedAd("u1");
    settle();
    if (failing) {
        env.services.store.emitListenerError("users/u1", "offline");
        settle();
        QCOMPARE(env.services.log.last(), QStringLiteral("Error getting documents: offline"));
    }
    QCOMPARE(env.vm.timeAdsSkipped(), start);
}

// Each row names the view-model operation, the callable it must reach, every payload sent in
// order, and the record right after the call.
void TestPlayerRecord::settingsCalls_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("callable");
    QTest::addColumn<QList<docs::Value>>("payloads");
    QTest::addColumn<QString>("record");
    QTest::newRow("auto-join off") << "autoJoinOff"
                                   << "updateAutoplay"
                                   << QList<docs::Value>{docs::Map{{"autoPlayChange", false}}}
                                   << "||||off|Anonymous|0.7|1";
    // Locally the display name goes into country and the code into countryCode, but the payload
    // sends the code in both fields.
    QTest::newRow("country") << "country"
                             << "updateCountry"
                             << QList<docs::Value>{docs::Map{{"country", "de"}, {"countryCode", "de"}}}
                             << "||Germany|de|on|Anonymous|0.7|1";
    // initAutoplay sends two warm-up calls with a text payload and does not touch the record.
    QTest::newRow("warm-up") << "warmUp"
                             << "updateAutoplay"
                             << QList<docs::Value>{docs::Map{{"autoPlayChange", "warmup!"}},
                                                   docs::Map{{"autoPlayChange", "warmup!"}}}
                             << "unchanged";
}

void TestPlayerRecord::settingsCalls() {
    QFETCH(QString, operation);
    QFETCH(QString, callable);
    QFETCH(QList<docs::Value>, payloads);
    QFETCH(QString, record);
    LiveEnv env;
    // Makes every call to this callable fail with status INTERNAL and message try later; each
    // failure is expected to log both texts.
    env.services.functions.fail(callable, FakeFunctions::error(13, "INTERNAL", "try later"));
    const userStruct before = env.model().user;
    if (operation == QLatin1String("autoJoinOff"))
        env.vm.setAutoJoin(false);
    else if (operation == QLatin1String("country"))
        env.vm.updateCountry("Germany", "de");
    else
        env.vm.initAutoplay();
    // The record changes at once and stays when the call fails.
    const QString afterCall = describe(env.model().user);
    settle();
    QCOMPARE(describe(env.model().user), afterCall);
    if (record == QLatin1String("unchanged"))
        QVERIFY(env.model().user == before);
    else
        QCOMPARE(afterCall, record);
    // Collects each recorded payload in call order, so the number of calls and their contents are
    // checked together.
    QList<docs::Value> sent;
    for (const auto& call : env.services.functions.callsTo(callable))
        sent.append(*call.data);
    QCOMPARE(sent, payloads);
    QStringList expectedLog;
    // Two log lines per failed call: the status, then the message.
    for (qsizetype i = 0; i < payloads.size(); ++i)
        expectedLog << "INTERNAL"
                    << "try later";
    QCOMPARE(env.services.log, expectedLog);
}

// An error in the functions error domain logs its status and an empty message. An error from
// another domain still reports bad but logs nothing.
void TestPlayerRecord::usernameChange_data() {
    QTest::addColumn<QString>("errorDomain"); // empty: success
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("success") << QString() << "good" << QStringList();
    QTest::newRow("own domain error")
        << platform::kFunctionsErrorDomain << "bad" << QStringList{"ALREADY_EXISTS", ""};
    QTest::newRow("other domain error") << QStringLiteral("Transport") << "bad" << QStringList();
}

void TestPlayerRecord::usernameChange() {
    QFETCH(QString, errorDomain);
    QFETCH(QString, status);
    QFETCH(QStringList, log);
    LiveEnv env;
    QStringList results;
    // The name is sent untrimmed. The callback runs only after the pending call settles, which is
    // why results is still empty right after the call.
    env.vm.updateUsername(" Ann B ", [&](const QString& s) { results.append(s); });
    QVERIFY(results.isEmpty());
    QCOMPARE(*env.services.functions.callsTo("updateUsername").first().data,
             docs::Value(docs::Map{{"username", " Ann B "}}));
    if (errorDomain.isEmpty())
        QVERIFY(env.services.functions.completePending("updateUsername", docs::Map{}));
    else
        QVERIFY(env.services.functions.failPending(
            "updateUsername", FakeFunctions::error(6, "ALREADY_EXISTS", {}, errorDomain)));
    settle();
    QCOMPARE(results, QStringList{status});
    QCOMPARE(env.services.log, log);
    // Whatever the outcome, the call leaves the local username empty.
    QVERIFY(env.model().user.username.isEmpty());
}

void TestPlayerRecord::countryFromIp_data() {
    // A missing value in the optional stands for a transport error or time-out rather than an
    // empty reply.
    QTest::addColumn<std::optional<QByteArray>>("body");
    QTest::addColumn<QString>("sent"); // empty: nothing sent
    // A two-letter code found in the table is sent in lower case, and other members such as ip are
    // ignored.
    QTest::newRow("upper-case code") << std::optional<QByteArray>(R"({"country_code":"DE","ip":"192.0.2.1"})")
                                     << "de";
    QTest::newRow("lower-case code") << std::optional<QByteArray>(R"({"country_code":"fr"})") << "fr";
    // A JSON object without a usable code still sends us; the rows from not an object onward send
    // nothing at all.
    QTest::newRow("error object") << std::optional<QByteArray>(R"({"error":true,"reason":"RateLimited"})")
                                  << "us";
    QTest::newRow("code not a text") << std::optional<QByteArray>(R"({"country_code":49})") << "us";
    QTest::newRow("code not in the table") << std::optional<QByteArray>(R"({"country_code":"XQ"})") << "us";
    QTest::newRow("three letters") << std::optional<QByteArray>(R"({"country_code":"USA"})") << "us";
    QTest::newRow("path-like code") << std::optional<QByteArray>(R"({"country_code":"../us"})") << "us";
    QTest::newRow("not an object") << std::optional<QByteArray>(R"(["us"])") << QString();
    QTest::newRow("not JSON") << std::optional<QByteArray>("<html>busy</html>") << QString();
    QTest::newRow("empty body") << std::optional<QByteArray>(QByteArray()) << QString();
    QTest::newRow("transport error or time-out") << std::optional<QByteArray>() << QString();
}

void TestPlayerRecord::countryFromIp() {
    QFETCH(std::optional<QByteArray>, body);
    QFETCH(QString, sent);
    LiveEnv env;
    env.services.geoIp.setAnswer(body);
    // The country value Pending triggers the lookup. The record then shows us as its country, with
    // Pending kept as countryCode.
    env.services.store.setDocument("users/u1", playerDocument({{"country", "Pending"}}));
    env.vm.getUserData();
    settle();
    QCOMPARE(env.model().user.country, QStringLiteral("us"));
    QCOMPARE(env.model().user.countryCode, QStringLiteral("Pending"));
    QCOMPARE(env.services.geoIp.lookupCount(), 1);
    // Only the reply decides whether updateCountry is called; the record itself is the same in
    // every row.
    const auto calls = env.services.functions.callsTo("updateCountry");
    if (sent.isEmpty()) {
        QVERIFY(calls.isEmpty());
        return;
    }
    QCOMPARE(calls.size(), 1);
    const std::string code = sent.toStdString();
    QCOMPARE(*calls[0].data, docs::Value(docs::Map{{"country", code}, {"countryCode", code}}));
    // Every such snapshot asks again.
    env.services.store.mergeDocument("users/u1", {{"rank", 1}});
    settle();
    QCOMPARE(env.services.geoIp.lookupCount(), 2);
}

// Away from clock changes, the result is elapsed time cut toward zero in whole days: 23 hours
// gives 0, 25 hours gives 1, and 36 hours back gives -1. In Berlin the 23-hour noon-to-noon span
// across the clock change counts as 1, but the same instants give 0 when the scheduler zone is
// UTC.
void TestPlayerRecord::daysBetween_data() {
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<qint64>("days");
    const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
    const QDateTime evening(QDate(2026, 3, 14), QTime(20, 0), QTimeZone::utc());
    const QTimeZone berlin("Europe/Berlin");
    constexpr qint64 kHour = 3600;
    QTest::newRow("same instant") << "UTC" << noon << noon << qint64(0);
    QTest::newRow("23 hours across midnight") << "UTC" << evening << evening.addSecs(23 * kHour) << qint64(0);
    QTest::newRow("25 hours") << "UTC" << evening << evening.addSecs(25 * kHour) << qint64(1);
    QTest::newRow("three days back") << "UTC" << noon << noon.addDays(-3) << qint64(-3);
    QTest::newRow("36 hours back") << "UTC" << noon << noon.addSecs(-36 * kHour) << qint64(-1);
    // Clocks go forward on 29 March 2026 in Berlin: noon to noon is a day of 23 hours.
    QTest::newRow("short daylight-saving day")
        << "Europe/Berlin" << QDateTime(QDate(2026, 3, 28), QTime(12, 0), berlin)
        << QDateTime(QDate(2026, 3, 29), QTime(12, 0), berlin) << qint64(1);
    QTest::newRow("same 23 hours in UTC") << "UTC" << QDateTime(QDate(2026, 3, 28), QTime(12, 0), berlin)
                                          << QDateTime(QDate(2026, 3, 29), QTime(12, 0), berlin) << qint64(0);
}

void TestPlayerRecord::daysBetween() {
    QFETCH(QString, zone);
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(qint64, days);
    TestServices env;
    // daysBetween is static, yet the last two rows show that its result follows the zone set on
    // the scheduler here.
    env.scheduler.setTimeZone(QTimeZone(zone.toUtf8()));
    // Stops a row whose zone id is unknown, since an invalid zone would make its expected count
    // meaningless.
    QVERIFY(env.scheduler.timeZone().isValid());
    QCOMPARE(LexaroVM::daysBetween(first, second), days);
}

LEXARO_TEST_MAIN(TestPlayerRecord)
#include "tst_playerrecord.moc"
