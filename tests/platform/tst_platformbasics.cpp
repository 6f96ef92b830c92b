/*
 * Covers the small platform pieces: ISO 8601 parsing, turning a QVariant into a docs::Value under
 * two number policies, and loading options from the command line and a JSON file. It also covers
 * the manual scheduler used as a test clock, HTTP geo-IP lookup against a local one-answer server,
 * and copying a share link to the clipboard. A temporary directory lives as long as the test
 * object; initTestCase writes a two-word list there that the option rows point at, and writeFile
 * overwrites files in it by name. Most tests are data driven: a _data function builds rows that
 * the matching test reads through QFETCH.
 */
#include "platform/Dates.h"
#include "platform/DocVariant.h"
#include "platform/GeoIpLookup.h"
#include "platform/Options.h"
#include "platform/ShareSheet.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestMain.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using lexaro::test::ManualScheduler;
using platform::VariantNumbers;

// Lets docs::Value serve as a QTest data column.
Q_DECLARE_METATYPE(docs::Value)

namespace {

// Answers every HTTP request with one canned response.
class OneAnswerServer : public QTcpServer {
public:
    // For each accepted socket, the canned response is written as soon as the bytes read contain
    // the blank line that ends the request headers, and then the connection is closed.
    explicit OneAnswerServer(QByteArray response) : response_(std::move(response)) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(response_);
                    socket->disconnectFromHost();
                });
            }
        });
        // Listens on the loopback interface with no port given, so the system picks one; url()
        // reads it back.
        listen(QHostAddress::LocalHost);
    }
    // The server ignores the path and gives every request the same answer.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/json").arg(serverPort()); }

private:
    QByteArray response_;
};

// Builds a full HTTP/1.1 response with a fixed reason phrase, a Content-Length equal to the body
// size and Connection: close; status 500 with body "oops", for example, gives Content-Length: 4.
QByteArray httpResponse(int status, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

class TestPlatformBasics : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Path of the two-word list written by initTestCase.
    QString wordList;

    // Returns the file's full path, taken from the QFile name.
    QString writeFile(const QString& name, const QByteArray& contents) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(contents);
        return f.fileName();
    }

private slots:
    // Written once, before the data functions build rows from its path.
    void initTestCase() { wordList = writeFile("words", "cat\ndog\n"); }

    // Rows pin the accepted form: date, T, a time with fractional seconds, and Z or an offset,
    // written with or without a colon. The result is normalised to UTC with millisecond precision:
    // 08:42:12.123+01:00 comes out as 07:42:12.123Z, and 02:12:12.123-0530 moves forward five and
    // a half hours to the same instant.
    void parseIso8601_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("gmt"); // empty: does not parse
        QTest::newRow("milliseconds, Z") << "2026-12-13T07:42:12.123Z"
                                         << "2026-12-13T07:42:12.123Z";
        QTest::newRow("one fractional digit") << "2026-12-13T07:42:12.1Z"
                                              << "2026-12-13T07:42:12.100Z";
        QTest::newRow("microseconds") << "2026-12-13T07:42:12.123456Z"
                                      << "2026-12-13T07:42:12.123Z";
        QTest::newRow("positive offset") << "2026-12-13T08:42:12.123+01:00"
                                         << "2026-12-13T07:42:12.123Z";
        QTest::newRow("negative offset without colon") << "2026-12-13T02:12:12.123-0530"
                                                       << "2026-12-13T07:42:12.123Z";
        // 00:30 at +02:00 falls on the previous day at 22:30Z.
        QTest::newRow("offset across midnight") << "2026-12-14T00:30:00.000+02:00"
                                                << "2026-12-13T22:30:00.000Z";
        // Missing fractional seconds or zone, a day or hour that does not exist, a 24-hour offset,
        // a space in place of T, trailing text and empty input all fail to parse.
        QTest::newRow("no fractional seconds") << "2026-12-13T07:42:12Z"
                                               << "";
        QTest::newRow("no zone") << "2026-12-13T07:42:12.123"
                                 << "";
        QTest::newRow("no such day") << "2026-02-30T07:42:12.123Z"
                                     << "";
        QTest::newRow("hour 24") << "2026-12-13T24:00:00.000Z"
                                 << "";
        QTest::newRow("offset out of range") << "2026-12-13T07:42:12.123+24:00"
                                             << "";
        QTest::newRow("space for T") << "2026-12-13 07:42:12.123Z"
                                     << "";
        QTest::newRow("trailing text") << "2026-12-13T07:42:12.123Zx"
                                       << "";
        QTest::newRow("garbage") << "yesterday"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parseIso8601() {
        QFETCH(QString, text);
        QFETCH(QString, gmt);
        const auto parsed = platform::parseIso8601(text);
        // A row parses exactly when its expected text is non-empty, and it must then format back
        // to that text in GMT with three fractional digits.
        QCOMPARE(parsed.has_value(), !gmt.isEmpty());
        if (parsed)
            QCOMPARE(platform::formatIso8601Gmt(*parsed), gmt);
    }

    // AsTyped keeps a double as a real and treats a $real map as an ordinary map. FromJavaScript
    // turns whole doubles into integers unless they are past 2^53 or wrapped as {$real: x}. So 3.0
    // stays real 3.0 when typed but becomes integer 3 from JavaScript, and 1e16 stays real because
    // it is above 2^53, about 9.007e15.
    void fromVariant_data() {
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<VariantNumbers>("numbers");
        QTest::addColumn<docs::Value>("expected");
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
        const QVariantMap marked{{QStringLiteral("$real"), 2.0}};
        const QVariantList nested{1, QStringLiteral("a"), QVariantMap{{QStringLiteral("x"), 4.0}}};
        const auto typed = VariantNumbers::AsTyped;
        const auto js = VariantNumbers::FromJavaScript;
        QTest::newRow("bool") << QVariant(true) << typed << docs::Value(true);
        QTest::newRow("text") << QVariant(QStringLiteral("word")) << js << docs::Value("word");
        QTest::newRow("date-time is a timestamp")
            << QVariant(when) << typed << docs::Value(platform::toTimestamp(when));
        QTest::newRow("typed whole double stays real") << QVariant(3.0) << typed << docs::Value(3.0);
        QTest::newRow("javascript whole number is an integer")
            << QVariant(3.0) << js << docs::Value(int64_t(3));
        QTest::newRow("javascript fraction is real") << QVariant(2.5) << js << docs::Value(2.5);
        QTest::newRow("javascript whole number past 2^53 stays real")
            << QVariant(1e16) << js << docs::Value(1e16);
        QTest::newRow("javascript marked real") << QVariant(marked) << js << docs::Value(2.0);
        QTest::newRow("typed marker is an ordinary map")
            << QVariant(marked) << typed << docs::Value(docs::Map{{"$real", 2.0}});
        // A float QVariant gives null when typed, but a whole float from JavaScript becomes
        // integer 2.
        QTest::newRow("typed float is null") << QVariant(1.5f) << typed << docs::Value();
        QTest::newRow("javascript float") << QVariant(2.0f) << js << docs::Value(int64_t(2));
        // Conversion walks into lists and maps with the same policy: the nested 4.0 stays real
        // when typed and becomes an integer from JavaScript, while the int 1 stays an integer
        // either way.
        QTest::newRow("typed nested")
            << QVariant(nested) << typed << docs::Value(docs::List{1, "a", docs::Map{{"x", 4.0}}});
        QTest::newRow("javascript nested")
            << QVariant(nested) << js << docs::Value(docs::List{1, "a", docs::Map{{"x", int64_t(4)}}});
    }

    void fromVariant() {
        QFETCH(QVariant, input);
        QFETCH(VariantNumbers, numbers);
        QFETCH(docs::Value, expected);
        QVERIFY(platform::fromVariant(input, numbers) == expected);
    }

    // Each row is a whole options file. A failing row's reason must contain the error fragment,
    // name the file and fit on one line.
    void options_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // a part of the reason; empty: loads
        // Most rows need a valid word list to get past that check, so they include this key
        // pointing at the two-word list.
        const QByteArray words = "\"wordListPath\": \"" + wordList.toUtf8() + "\"";
        QTest::newRow("full file")
            << QByteArray(
                   "{\"dataDir\": \"/tmp/lexaro-x\", " + words +
                   ", \"wordNetDir\": \"/wn\", \"geoIpUrl\": \"https://geo.example/json\","
                   " \"scrypt\": {\"n\": 16384, \"r\": 16, \"p\": 2}, \"bannerAdUnitId\": \"b\","
                   " \"rewardedAdUnitId\": \"r\", \"storeLink\": \"s\", \"webSite\": \"w\","
                   " \"pastLeaderboardsLink\": \"l\", \"contactEmail\": \"c@x\", \"sessionIdleDays\": 7}")
            << "";
        QTest::newRow("only the word list") << QByteArray("{" + words + "}") << "";
        QTest::newRow("not JSON") << QByteArray("{\"dataDir\": ") << "offset";
        QTest::newRow("not an object") << QByteArray("[]") << "one JSON object";
        QTest::newRow("text of the wrong type")
            << QByteArray("{\"dataDir\": 5}") << "\"dataDir\" must be a text";
        QTest::newRow("unknown key") << QByteArray("{\"datadir\": \"/x\"}") << "unknown key \"datadir\"";
        // The scrypt rows probe each bound. n must be a whole power of two, 2 is too small and
        // 2^40 too large; r of 4 or 0 fails, and so does p of 64. n 2^20 with r 16 fails on
        // memory: scrypt's usual 128·n·r bytes comes to 2 GiB there.
        QTest::newRow("scrypt n not a power of two")
            << QByteArray("{" + words + ", \"scrypt\": {\"n\": 100000}}") << "power of two";
        QTest::newRow("scrypt n weak") << QByteArray("{" + words + ", \"scrypt\": {\"n\": 2}}") << "scrypt.n";
        QTest::newRow("scrypt n past 2^20")
            << QByteArray("{" + words + ", \"scrypt\": {\"n\": 1099511627776}}") << "scrypt.n";
        QTest::newRow("scrypt r below 8")
            << QByteArray("{" + words + ", \"scrypt\": {\"r\": 4}}") << "scrypt.r";
        QTest::newRow("scrypt p past 4")
            << QByteArray("{" + words + ", \"scrypt\": {\"p\": 64}}") << "scrypt.p";
        QTest::newRow("scrypt memory past 1 GiB")
            << QByteArray("{" + words + ", \"scrypt\": {\"n\": 1048576, \"r\": 16}}") << "1 GiB";
        QTest::newRow("scrypt r zero") << QByteArray("{" + words + ", \"scrypt\": {\"r\": 0}}") << "scrypt.r";
        QTest::newRow("scrypt n fractional")
            << QByteArray("{" + words + ", \"scrypt\": {\"n\": 2.5}}") << "scrypt.n";
        // sessionIdleDays must be a whole number within range: 0 and 3651 are out, and so are text
        // and 1.5.
        QTest::newRow("no idle days")
            << QByteArray("{" + words + ", \"sessionIdleDays\": 0}") << "sessionIdleDays";
        QTest::newRow("idle days past ten years")
            << QByteArray("{" + words + ", \"sessionIdleDays\": 3651}") << "sessionIdleDays";
        QTest::newRow("idle days as text")
            << QByteArray("{" + words + ", \"sessionIdleDays\": \"30\"}") << "sessionIdleDays";
        QTest::newRow("idle days fractional")
            << QByteArray("{" + words + ", \"sessionIdleDays\": 1.5}") << "sessionIdleDays";
        // A file URL is refused as geoIpUrl.
        QTest::newRow("geo URL of another scheme")
            << QByteArray("{" + words + ", \"geoIpUrl\": \"file:///etc/passwd\"}") << "geoIpUrl";
        QTest::newRow("missing word list") << QByteArray("{\"wordListPath\": \"/nonexistent/words\"}")
                                           << "word list /nonexistent/words not found";
        QTest::newRow("word list is a directory")
            << QByteArray("{\"wordListPath\": \"" + dir.path().toUtf8() + "\"}") << "is a directory";
        QTest::newRow("empty word list")
            << QByteArray("{\"wordListPath\": \"" + writeFile("empty-words", "").toUtf8() + "\"}")
            << "is empty";
        QTest::newRow("key twice") << QByteArray("{" + words + ", \"dataDir\": \"/a\", \"dataDir\": \"/b\"}")
                                   << "the key \"dataDir\" appears twice";
        QTest::newRow("key twice, once escaped")
            << QByteArray("{" + words + ", \"dataDir\": \"/a\", \"data\\u0044ir\": \"/b\"}")
            << "the key \"dataDir\" appears twice";
        QTest::newRow("scrypt key twice")
            << QByteArray("{" + words + ", \"scrypt\": {\"n\": 16384, \"n\": 32768}}")
            << "the key \"n\" appears twice";
        QTest::newRow("one key in two objects")
            << QByteArray("{" + words + ", \"scrypt\": {\"n\": 16384}, \"n\": 1}") << "unknown key \"n\"";
        // LEXARO_TEST_CA is joined into the literal as the path of a readable certificate. The
        // word list put in its place holds no PEM certificate.
        QTest::newRow("host certificate")
            << QByteArray("{" + words + ", \"hostCaFile\": \"" LEXARO_TEST_CA "\"}") << "";
        QTest::newRow("host certificate that is not one")
            << QByteArray("{" + words + ", \"hostCaFile\": \"" + wordList.toUtf8() + "\"}")
            << "holds no PEM certificate";
        QTest::newRow("host certificate missing")
            << QByteArray("{" + words + ", \"hostCaFile\": \"/nonexistent/ca.pem\"}")
            << "cannot read \"hostCaFile\"";
    }
    void options() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        // The same options.json is overwritten for every row.
        const QString file = writeFile("options.json", json);
        QString reason;
        const auto options = platform::loadOptionsFromArguments({"lexaro", "--options", file}, &reason);
        QCOMPARE(options.has_value(), error.isEmpty());
        if (!options) {
            QVERIFY2(reason.contains(error), qPrintable(reason));
            QVERIFY(reason.contains(file));
            QVERIFY(!reason.contains('\n'));
            return;
        }
        QCOMPARE(options->wordListPath, wordList);
        // Only the full file row sets every key; the other loading rows fall back to the defaults
        // checked below.
        if (QString(QTest::currentDataTag()) == "full file") {
            QCOMPARE(options->dataDir, QString("/tmp/lexaro-x"));
            QCOMPARE(options->wordNetDir, QString("/wn"));
            QCOMPARE(options->geoIpUrl, QString("https://geo.example/json"));
            QCOMPARE(options->scrypt.n, uint64_t(16384));
            QCOMPARE(options->scrypt.r, uint32_t(16));
            QCOMPARE(options->scrypt.p, uint32_t(2));
            QCOMPARE(options->constants.contactEmail, QString("c@x"));
            QCOMPARE(options->constants.pastLeaderboardsLink, QString("l"));
            QCOMPARE(options->sessionIdleDays, 7);
        } else {
            // The default dataDir is lexaro under the generic data location, the default scrypt n
            // is 2^17 = 131072, and the default idle days are 30.
            QCOMPARE(options->dataDir,
                     QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/lexaro");
            QCOMPARE(options->wordNetDir, QString("/usr/share/wordnet"));
            QCOMPARE(options->scrypt.n, uint64_t(1) << 17);
            QCOMPARE(options->sessionIdleDays, 30);
            QVERIFY(options->geoIpUrl.isEmpty());
            // The constants a file leaves out are the built-in ones.
            QString ignored;
            const auto builtIn = platform::loadOptionsFromArguments({"lexaro"}, &ignored);
            QCOMPARE(options->constants.rewardedAdUnitId, builtIn->constants.rewardedAdUnitId);
            QCOMPARE(options->constants.storeLink, builtIn->constants.storeLink);
        }
    }

    // With no arguments the built-in options load. An unknown flag or a missing options file
    // fails, and the reason names the file.
    void builtInOptions() {
        QString reason;
        const auto options = platform::loadOptionsFromArguments({"lexaro"}, &reason);
        QVERIFY2(options, qPrintable(reason));
        QVERIFY(options->geoIpUrl.isEmpty()); // nothing leaves the machine by default
        QCOMPARE(options->scrypt.n, uint64_t(1) << 17);
        QCOMPARE(options->scrypt.r, uint32_t(8));
        QVERIFY(!options->constants.bannerAdUnitId.isEmpty());
        QVERIFY(!options->constants.rewardedAdUnitId.isEmpty());
        QVERIFY(options->constants.contactEmail.contains('@'));
        QVERIFY(!platform::loadOptionsFromArguments({"lexaro", "--bogus"}, &reason));
        QVERIFY(!platform::loadOptionsFromArguments({"lexaro", "--options", dir.filePath("absent.json")},
                                                    &reason));
        QVERIFY(reason.contains("absent.json"));
    }

    // ManualScheduler moves time and runs work only inside advance(). Repeating timers fire every
    // period until stopped, and runAfter work queued from inside other work runs in the same
    // advance once it is due.
    void manualSchedulerRunsDueWorkInTimeOrder() {
        ManualScheduler clock;
        const QDateTime start = clock.now();
        QStringList log;
        auto at = [&](const QString& what) {
            log.append(what + "@" + QString::number(start.msecsTo(clock.now())));
        };
        int ticks = 0;
        platform::TimerHandle second;
        // first fires every 1000 ms; second fires every 700 ms and stops itself after two ticks,
        // at 700 and 1400.
        auto first = clock.startRepeating(1000, [&] { at("tick"); });
        second = clock.startRepeating(700, [&] {
            at("fast");
            if (++ticks == 2)
                second.stop(); // stopping itself from inside its tick
        });
        clock.runAfter(2000, [&] {
            at("work");
            clock.runAfter(0, [&] { at("nested"); });
        });
        clock.runAfter(0, [&] { at("now"); });
        QVERIFY(log.isEmpty()); // nothing runs outside advance()
        clock.advance(0);
        QCOMPARE(log, QStringList{"now@0"});
        // Over 3000 ms, fast runs at 700 and 1400; tick runs at 1000, 2000 and 3000; and work at
        // 2000 queues nested with no delay, which runs at 2000 after the tick that was already
        // due.
        clock.advance(3000);
        // Equal times run in the order they were scheduled: the tick due at 2000 was scheduled at 1000.
        QCOMPARE(log, QStringList({"now@0", "fast@700", "tick@1000", "fast@1400", "work@2000", "tick@2000",
                                   "nested@2000", "tick@3000"}));
        QCOMPARE(start.msecsTo(clock.now()), qint64(3000));
        // Only first is still running, and no one-shot work is left.
        QCOMPARE(clock.activeTimerCount(), 1);
        QCOMPARE(clock.pendingWorkCount(), 0);
        first.stop();
        // With first stopped, a long advance adds nothing, so the log stays at 8 entries.
        clock.advance(85'000);
        QCOMPARE(log.size(), 8);
    }

    void geoIpLookup_data() {
        QTest::addColumn<int>("status"); // 0: no URL; -1: nobody listening
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("answer") << 200 << QByteArray(R"({"country_code":"DE"})");
        QTest::newRow("server error") << 500 << QByteArray();
        QTest::newRow("connection refused") << -1 << QByteArray();
        QTest::newRow("no URL: the locale answers") << 0 << QByteArray("local");
    }
    void geoIpLookup() {
        QFETCH(int, status);
        QFETCH(QByteArray, expected);
        // The server is built for every row. For status 0 its URL is not used, and for -1 it is
        // closed so the URL points at a port where nobody listens. A 500 answers with the body
        // "oops", and the lookup must still report no answer.
        OneAnswerServer server(httpResponse(status, status == 200 ? expected : QByteArray("oops")));
        QString url = status ? server.url() : QString();
        if (status == -1)
            server.close();
        platform::HttpGeoIpLookup lookup{QUrl(url)};
        // The outer optional records whether the callback has run; the inner one is the body, or
        // nullopt when the lookup failed.
        std::optional<std::optional<QByteArray>> answer;
        lookup.lookup([&](std::optional<QByteArray> body) { answer = std::move(body); });
        QVERIFY(!answer); // never inside the call
        QTRY_VERIFY(answer);
        if (expected.isEmpty()) {
            QVERIFY(!*answer);
        } else if (expected == "local") {
            const QJsonDocument doc = QJsonDocument::fromJson(**answer);
            QVERIFY(doc.isObject());
            const QString code = doc.object().value("country_code").toString();
            QVERIFY(code.isEmpty() || (code.size() == 2 && code == code.toUpper()));
        } else {
            QCOMPARE(**answer, expected);
        }
    }

    // share copies the link to the clipboard, returns the message for the user and emits
    // messageChanged once.
    void shareCopiesTheLink() {
        platform::ShareSheet sheet;
        QSignalSpy told(&sheet, &platform::ShareSheet::messageChanged);
        QCOMPARE(sheet.share("https://lexaro.example/u/ann"), QString("Link copied to the clipboard"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("https://lexaro.example/u/ann"));
        QCOMPARE(told.count(), 1);
    }
};

LEXARO_TEST_MAIN(TestPlatformBasics)
#include "tst_platformbasics.moc"
