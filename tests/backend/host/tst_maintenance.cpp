// `lexaro-host --rebuild-statistics`: the real executable recounts every player's statistics from
// their stored games, and gives the documents that the running totals gave.
#include "HostFixture.h"

#include "backend/Host.h"
#include "backend/game/Games.h"
#include "backend/game/WordList.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace backend;
using namespace hostfixture;
using namespace std::chrono_literals;
using docs::List;
using docs::Map;
using docs::Value;

namespace {

// Outcome of one run of the host executable. exitCode stays -1 when the process timed out or did
// not exit normally. out and err hold its standard output and error, decoded as UTF-8.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the executable at the path the build gives in LEXARO_HOST_EXECUTABLE and waits up to 60
// s. On a timeout it returns a default Run, whose -1 exit code fails every caller's check.
Run runHost(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(LEXARO_HOST_EXECUTABLE), arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The five documents per player that the rebuild must give back unchanged: the user document, its
// summary, the personal statistics, the first unique-words page and the results history state.
std::vector<std::string> statisticsPaths(const std::string& uid) {
    const std::string user = "users/" + uid;
    return {user, user + "/statssummary/statssummary", user + "/advancedstats/personalstats",
            user + "/wordarrayunique/1", user + "/resultshistory/state"};
}

} // namespace

class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    void rebuildGivesTheRunningTotals();
    void rebuildRefusals_data();
    void rebuildRefusals();
};

// Two anonymous players play three games and their statistics documents are saved. Two documents
// are then damaged and the host is closed. The executable rebuilds, and a new host on the same
// directory must read every saved document again.
void TestMaintenance::rebuildGivesTheRunningTotals() {
    QTemporaryDir dir;
    const std::string dataDir = dir.path().toStdString() + "/data";
    std::vector<std::string> players;
    std::map<std::string, Map> written;
    {
        // The host lives only in this block, so its store is closed before the separate process
        // opens the same data directory.
        VirtualClock clock;
        std::string error;
        auto host = Host::start(testOptions(dataDir), clock, &error);
        QVERIFY2(host, error.c_str());
        for (int i = 0; i < 2; ++i)
            players.push_back(host->accounts().createAnonymous().account->uid);
        const auto words = WordList::load(kData + "/words.txt", nullptr);
        // Three games; each player plays a different share of the board's words each time.
        for (int game = 0; game < 3; ++game) {
            host->runDue();
            // The newest game by date, with a limit of one, is the one runDue just started. Its
            // stored letters and the word list give the board's possible words.
            const auto newest = host->store().query(Query{"games2", {}, std::string("date"), size_t(1)});
            const BoardAnalysis board(*lettersFromDocument(*docs::mapAt(newest.front().data, "allletters")),
                                      words);
            const auto& possible = board.possibleWords();
            QVERIFY(possible.size() >= 8);
            for (size_t p = 0; p < players.size(); ++p) {
                for (size_t k = 0; k < 4; ++k) {
                    // Player p's words in a game start at index p * 3 + game, so the two shares
                    // overlap and move by one word each game. For example, player 1 in game 2
                    // takes indices 5 to 8, and index 8 wraps to 0 on an eight-word board.
                    const std::string& word = possible[(p * 3 + size_t(game) + k) % possible.size()].word;
                    const CallResult r = host->functions().call(
                        "submitWordThree", CallContext{players[p]},
                        Value(Map{{"purpose", "wordsubmissionupdated"}, {"word", word}}));
                    QVERIFY(!r.error);
                }
            }
            // After 87 s, the second runDue writes the results. The further 33 s makes 120 s from
            // this game's start before the next loop's runDue.
            clock.advance(87s);
            host->runDue(); // the results
            clock.advance(33s);
        }
        for (const std::string& uid : players) {
            for (const std::string& path : statisticsPaths(uid)) {
                // A missing document becomes an empty map, which the check below reports with its
                // path.
                written[path] = host->store().get(path).value_or(Map{});
                QVERIFY2(!written[path].empty(), path.c_str());
            }
        }
        QVERIFY(docs::integerOr(written["users/" + players[0] + "/statssummary/statssummary"],
                                "gamesplayed") == 3);
        // One player's running totals went wrong; the recount mends them.
        host->store().merge("users/" + players[0] + "/resultshistory/state",
                            Map{{"words", List{}}, {"counts", List{}}});
        host->store().remove("users/" + players[1] + "/advancedstats/personalstats");
    }

    const Run run = runHost({"--rebuild-statistics", "--data-dir", QString::fromStdString(dataDir),
                             "--word-list", QString::fromStdString(kData + "/words.txt")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains("rebuilt the statistics of 2 players; 1 disagreed"), qPrintable(run.out));

    VirtualClock clock;
    std::string error;
    // A fresh host reads what the executable wrote. Both the mended history and the recreated
    // personal statistics must equal the copies taken before the damage.
    auto host = Host::start(testOptions(dataDir), clock, &error);
    QVERIFY2(host, error.c_str());
    for (const auto& [path, document] : written)
        QVERIFY2(host->store().get(path).value_or(Map{}) == document, path.c_str());
}

// Each row gives a command line and a text that its error output must contain. DIR and DAMAGED are
// replaced by paths inside the test's temporary directory.
void TestMaintenance::rebuildRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no data directory") << QStringList{"--rebuild-statistics"} << "usage:";
    QTest::newRow("with --listen") << QStringList{"--rebuild-statistics", "--data-dir", "DIR", "--listen",
                                                  "127.0.0.1:0"}
                                   << "usage:";
    QTest::newRow("a damaged directory")
        << QStringList{"--rebuild-statistics", "--data-dir", "DAMAGED"} << "cannot open the data directory";
}

// Every row must be refused with exit code 2. A refusal must create no fresh data directory and
// write no auth entry beside the damaged store.
void TestMaintenance::rebuildRefusals() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // A file where the store belongs: refused as damaged, and left as it is.
    QVERIFY(QDir(dir.path()).mkpath("damaged"));
    QFile file(dir.path() + "/damaged/store");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    arguments.replaceInStrings("DAMAGED", dir.path() + "/damaged");
    arguments.replaceInStrings("DIR", dir.path() + "/fresh");
    const Run run = runHost(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(dir.path() + "/fresh"));
    QVERIFY(!QFileInfo::exists(dir.path() + "/damaged/auth"));
}

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
