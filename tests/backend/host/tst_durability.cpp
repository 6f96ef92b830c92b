/*
 * Checks that the game host's stored data comes through store-write failures, process kills and
 * restarts without being lost or written twice. Each `Session` starts a `Host` on a temporary
 * directory with a virtual clock and a `FaultPlan`. The plan can fail the nth commit, kill the
 * process at it, or watch every commit through `seen`. Kills run in a forked child, and a fresh
 * `Session` on the same directory then plays the restart. `dump` reads the LevelDB store straight
 * from disk as uid-free, order-free text. That lets a disturbed run's final store be compared with
 * the store of an undisturbed run.
 */
#include "backend/Host.h"
#include "backend/base/Times.h"
#include "backend/game/Games.h"
#include "backend/game/Players.h"
#include "backend/game/WordList.h"
#include "backend/store/StoreIndex.h"
#include "docmodel/Json.h"
#include "tests/backend/host/HostFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <leveldb/db.h>
#include <sys/wait.h>

#include <future>
#include <map>
#include <thread>

using namespace backend;
using namespace hostfixture;
using namespace std::chrono_literals;
using docs::Map;
using docs::Value;

// Lets `Fault` be used as a column type in the data-driven test rows.
Q_DECLARE_METATYPE(hostfixture::Fault)

namespace {

// Every run of a scenario starts at the same moment, so game ids and dates agree between runs.
const TimePoint kStart = fromTimestamp(docs::Timestamp{1767607200000000}); // 2026-01-05 10:00:00 UTC

// Lists in a canonical order: players with equal standing come in uid order, which differs between runs.
Value canonical(const Value& v) {
    // Maps are rebuilt entry by entry so that lists nested inside them are also put in order.
    if (const Map* m = v.map()) {
        Map out;
        for (const auto& [k, e] : *m)
            out.emplace(k, canonical(e));
        return Value(out);
    }
    if (const docs::List* l = v.list()) {
        std::vector<std::pair<std::string, Value>> items;
        for (const Value& e : *l) {
            Value c = canonical(e);
            items.emplace_back(docs::toJson(c), c);
        }
        // Elements are ordered by their JSON text, so the order of two lists with the same
        // elements always agrees; for example, `{"b":1}` and `{"a":2}` come out as `{"a":2}`,
        // `{"b":1}`.
        std::sort(items.begin(), items.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        docs::List out;
        for (auto& item : items)
            out.push_back(std::move(item.second));
        return Value(out);
    }
    return v;
}

// Writes the store's documents as text, each player's random uid replaced by its username, lists in
// a canonical order, and without the leaderboard's date (the moment it was written).
QString dump(const QString& dataDir) {
    leveldb::DB* raw = nullptr;
    leveldb::Options options;
    // Needs the host to be gone, since LevelDB lets only one handle lock a database directory at a
    // time.
    if (!leveldb::DB::Open(options, (dataDir + "/store").toStdString(), &raw).ok())
        return "cannot open";
    std::unique_ptr<leveldb::DB> db(raw);
    std::vector<std::pair<std::string, std::string>> records;
    std::map<std::string, std::string> names;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator({}));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        const std::string key = it->key().ToString();
        const std::string json = it->value().ToString();
        if (!storeindex::isDocumentKey(key))
            continue; // the store's own index entries follow from the documents
        // Only a top-level player document (`users/<uid>` with no further segment) supplies a
        // name; the uid is the text after the six-character `users/` prefix.
        if (key.starts_with("users/") && key.find('/', 6) == std::string::npos) {
            auto value = docs::fromJson(json);
            names[key.substr(6)] =
                "player-" + (value && value->map() ? docs::textOr(*value->map(), "username") : "");
        }
        records.emplace_back(key, json);
    }
    // Replaces each known uid everywhere in a text, so both keys and document bodies name the
    // player as `player-<username>`. A uid whose `users/` document is gone stays as raw text.
    auto named = [&](std::string text) {
        for (const auto& [uid, name] : names)
            for (size_t at; (at = text.find(uid)) != std::string::npos;)
                text.replace(at, uid.size(), name);
        return text;
    };
    std::map<std::string, std::string> docs;
    for (const auto& [key, json] : records) {
        // Substitution happens before parsing, so uids used as map keys or inside paths are
        // renamed too.
        auto value = docs::fromJson(named(json));
        if (!value || !value->map())
            return "unreadable " + QString::fromStdString(key);
        Map data = *canonical(*value).map();
        // Only this collection's date is dropped, because it records the wall-clock moment of
        // writing and would differ between runs.
        if (key.starts_with("newleaderboardarray/"))
            data.erase("date");
        // A `std::map` keyed by the renamed key gives a stable order of lines.
        docs[named(key)] = docs::toJson(Value(data));
    }
    QString text;
    for (const auto& [key, json] : docs)
        text += QString::fromStdString(key) + " " + QString::fromStdString(json) + "\n";
    return text;
}

// A host on `dir` at a given moment of the scenario's clock.
struct Session {
    // Starts at `kStart` plus `at`, so a restarted session resumes the scenario at a chosen later
    // moment.
    VirtualClock clock;
    // Declared before `host`, so it exists when the host is built with it and is destroyed only
    // after the host. Tests arm it or set `seen` after start.
    FaultPlan plan;
    std::unique_ptr<Host> host;
    // Filled by `Host::start` when the host fails to open; tests print it through `QVERIFY2`.
    std::string error;
    Session(const QString& dir, std::chrono::seconds at) : clock(kStart + at) {
        host = Host::start(faultyOptions(dir.toStdString(), plan), clock, &error);
    }
};

// Submits one word as player `uid`. A word counts as accepted only when the call returns a map
// whose `totalvalue` is positive.
bool submit(Host& host, const std::string& uid, const std::string& word) {
    const CallResult r =
        host.functions().call("submitWordThree", CallContext{uid},
                              Value(Map{{"purpose", "wordsubmissionupdated"}, {"word", word}}));
    return !r.error && r.data.map() && docs::integerOr(*r.data.map(), "totalvalue") > 0;
}

// Two players play the first game: one three words, the other two.
bool playFirstGame(Session& s) {
    // The first due run creates the game at `kStart` that the words are submitted to.
    s.host->runDue();
    const std::string a = s.host->accounts().createAnonymous().account->uid;
    const std::string b = s.host->accounts().createAnonymous().account->uid;
    const auto words = scoringWords(*s.host);
    // Five words are needed: three for the first player and two for the second, which later show
    // up as answer counts 3 and 2.
    if (words.size() < 5)
        return false;
    // Submissions happen ten seconds into the game rather than at its first instant.
    s.clock.advance(10s);
    return submit(*s.host, a, words[0]) && submit(*s.host, a, words[1]) && submit(*s.host, a, words[2]) &&
           submit(*s.host, b, words[3]) && submit(*s.host, b, words[4]);
}

// Runs `child` in a forked process that must end by the armed kill (exit code 0) or report 1.
bool runChild(const std::function<bool()>& child) {
    const pid_t pid = fork();
    // `_exit` skips the parent's atexit handlers and Qt cleanup in the copy. Exit code 3 means the
    // child finished without being killed, which the parent counts as failure just like 1.
    if (pid == 0)
        ::_exit(child() ? 3 : 1);
    int status = 0;
    // A failed `fork` (negative pid) or a signal-terminated child also counts as failure.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class TestDurability : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void resultsWrittenOnce_data();
    void resultsWrittenOnce();
    void owedResultsFinishedOldestFirst();
    void accountKeepsItsPlayer_data();
    void accountKeepsItsPlayer();
    void twoRestartsWithinOneGame();
    void resultsWrittenWhileTheNextGameRuns();
    void accountDeletedWhileResultsAreWritten_data();
    void accountDeletedWhileResultsAreWritten();

private:
    // Dump of the store after one undisturbed first game and its results; every fault run must end
    // equal to it.
    QString cleanResults_;
};

void TestDurability::initTestCase() {
    // Records the reference outcome. The inner block ends the session before `dump`, so the store
    // is closed when it is read.
    QTemporaryDir dir;
    {
        Session s(dir.path(), 0s);
        QVERIFY2(s.host, s.error.c_str());
        QVERIFY(playFirstGame(s));
        s.clock.set(kStart + kResultsDelay);
        s.host->runDue();
    }
    cleanResults_ = dump(dir.path());
    QVERIFY(cleanResults_.contains("allranks"));
    // After a clean run no owed-results entry is left behind.
    QVERIFY(!cleanResults_.contains(kPendingResultsCollection));
}

void TestDurability::resultsWrittenOnce_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("nth");
    // Writing a game's results takes seven commits, the results document last.
    for (int n = 1; n <= 7; ++n) {
        // Fourteen rows: each of the seven commits either fails or kills the process.
        QTest::addRow("commit %d fails", n) << Fault::Fail << n;
        QTest::addRow("killed at commit %d", n) << Fault::Kill << n;
    }
}

void TestDurability::resultsWrittenOnce() {
    QFETCH(Fault, fault);
    QFETCH(int, nth);
    QTemporaryDir dir;
    // The kill happens in the child. The parent then restarts at the results moment, and its due
    // run must finish the owed results.
    if (fault == Fault::Kill) {
        QVERIFY(runChild([&] {
            Session s(dir.path(), 0s);
            if (!s.host || !playFirstGame(s))
                return false;
            s.clock.set(kStart + kResultsDelay);
            // Arming after the game is played puts the fault on the nth commit of the results
            // write, not on the submissions.
            s.plan.arm(Fault::Kill, nth);
            s.host->runDue();
            return true;
        }));
        Session s(dir.path(), kResultsDelay);
        QVERIFY2(s.host, s.error.c_str());
        s.host->runDue();
    } else {
        Session s(dir.path(), 0s);
        QVERIFY2(s.host, s.error.c_str());
        QVERIFY(playFirstGame(s));
        s.clock.set(kStart + kResultsDelay);
        s.plan.arm(Fault::Fail, nth);
        s.host->runDue();
        // A failed commit leaves the owed-results entry, so the write can be picked up again.
        QVERIFY(s.host->store().get(pendingResultsPath(gameIdFor(kStart))));
        // Retried with back-off, and by the next run when this one stops first.
        s.clock.advance(2s);
        // Two seconds later the retry completes and removes the entry.
        s.host->runDue();
        QVERIFY(!s.host->store().get(pendingResultsPath(gameIdFor(kStart))));
    }
    // Equality with the clean dump shows the results were written exactly once, with no duplicate
    // or partial documents.
    QCOMPARE(dump(dir.path()), cleanResults_);
}

void TestDurability::owedResultsFinishedOldestFirst() {
    QTemporaryDir dir;
    {
        // Every results write fails while two games are played.
        Session s(dir.path(), 0s);
        QVERIFY2(s.host, s.error.c_str());
        QVERIFY(playFirstGame(s));
        // Three due runs: the first game's results, the start of the second game, and the second
        // game's results. Each one has its first commit failed.
        for (auto at : {kResultsDelay, kGameCycle, kGameCycle + kResultsDelay}) {
            s.clock.set(kStart + at);
            s.plan.arm(Fault::Fail, 1);
            s.host->runDue();
        }
        // Both games' results are owed when the host stops.
        QCOMPARE(s.host->store().query(Query{kPendingResultsCollection, {}, {}, {}}).size(), size_t(2));
    }
    std::vector<std::string> finished;
    Session s(dir.path(), 10min);
    QVERIFY2(s.host, s.error.c_str());
    // Records every deletion of an owed-results entry, which marks a game's results as finished,
    // in commit order.
    s.plan.seen = [&](const std::vector<Write>& writes) {
        for (const Write& w : writes)
            if (w.kind == Write::Kind::Delete && w.path.starts_with(kPendingResultsCollection))
                finished.push_back(w.path);
    };
    s.host->runDue();
    const std::vector<std::string> expected = {pendingResultsPath(gameIdFor(kStart)),
                                               pendingResultsPath(gameIdFor(kStart + kGameCycle))};
    // The older game's entry is removed first.
    QCOMPARE(finished, expected);
    for (const std::string& id : {gameIdFor(kStart), gameIdFor(kStart + kGameCycle)})
        QVERIFY(docs::find(*s.host->store().get("games2/" + id), "allranks"));
}

void TestDurability::accountKeepsItsPlayer_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Fault>("fault");
    for (const char* op : {"create", "sign up", "delete"}) {
        QTest::addRow("%s, write fails", op) << QString(op) << Fault::Fail;
        QTest::addRow("%s, killed at the write", op) << QString(op) << Fault::Kill;
    }
}

void TestDurability::accountKeepsItsPlayer() {
    QFETCH(QString, operation);
    QFETCH(Fault, fault);
    QTemporaryDir dir;
    std::string uid;
    // Sign up and delete need an existing account with a linked email, made without faults before
    // the faulty session.
    if (operation != "create") {
        Session s(dir.path(), 0s);
        QVERIFY2(s.host, s.error.c_str());
        uid = s.host->accounts().createAnonymous().account->uid;
        QVERIFY(s.host->accounts().linkEmail(uid, "a@example.com", "secret1").ok());
    }
    const Map signUp{{"username", "NewName"}, {"email", "a@example.com"}, {"age", 30}};
    // The operation, with the fault at its first store write; true when it reported success.
    auto run = [&](Session& s) {
        // The fault hits the operation's first store write.
        s.plan.arm(fault, 1);
        if (operation == "create")
            return s.host->accounts().createAnonymous().ok();
        if (operation == "sign up")
            return !s.host->functions().call("signUp", CallContext{uid}, Value(signUp)).error;
        return s.host->accounts().deleteAccount(uid).ok();
    };
    if (fault == Fault::Kill) {
        QVERIFY(runChild([&] {
            Session s(dir.path(), 1s);
            return s.host && run(s);
        }));
    } else {
        Session s(dir.path(), 1s);
        QVERIFY2(s.host, s.error.c_str());
        // A failed first write makes create and sign up report failure, while delete reports
        // success.
        QCOMPARE(run(s), operation == "delete"); // the account goes, its documents are owed
    }
    Session s(dir.path(), 2s);
    QVERIFY2(s.host, s.error.c_str());
    // What the player does next: tries again.
    if (operation == "create")
        QVERIFY(s.host->accounts().createAnonymous().ok());
    if (operation == "sign up")
        QVERIFY(!s.host->functions().call("signUp", CallContext{uid}, Value(signUp)).error);

    // Every account must have exactly one player document and a `usernames/` entry pointing back
    // to it.
    std::vector<std::string> accounts = s.host->accounts().uids(), players;
    for (const Document& player : s.host->store().query(Query{"users", {}, {}, {}})) {
        players.push_back(player.id);
        const auto index =
            s.host->store().get("usernames/" + usernameKey(docs::textOr(player.data, "username")));
        QVERIFY(index && docs::textOr(*index, "uid") == player.id);
    }
    std::sort(accounts.begin(), accounts.end());
    // Players are compared unsorted with the sorted uids, so the query is expected to return
    // players in id order.
    QCOMPARE(players, accounts);
    // A creation killed after its account was stored leaves that account, completed, besides the retry's.
    const size_t expected = operation == "delete" ? 0 : operation == "create" && fault == Fault::Kill ? 2 : 1;
    // Example: for create with `Kill`, the killed child stored one account and the retry made a
    // second, giving 2. For create with `Fail` only the retry's account exists, giving 1.
    QCOMPARE(accounts.size(), expected);
    QCOMPARE(s.host->store().query(Query{"usernames", {}, {}, {}}).size(), accounts.size());
    if (operation == "sign up")
        QCOMPARE(docs::textOr(*s.host->store().get("users/" + uid), "username"), std::string("NewName"));
}

void TestDurability::twoRestartsWithinOneGame() {
    QTemporaryDir dir;
    std::string uid;
    std::vector<std::string> words;
    {
        Session s(dir.path(), 0s);
        QVERIFY2(s.host, s.error.c_str());
        s.host->runDue();
        uid = s.host->accounts().createAnonymous().account->uid;
        words = scoringWords(*s.host);
        QVERIFY(words.size() >= 2);
        s.clock.advance(10s);
        QVERIFY(submit(*s.host, uid, words[0]));
    }
    // Restarts twenty and fifty seconds into the same game; neither may start a new game.
    for (auto at : {20s, 50s}) {
        Session s(dir.path(), at);
        QVERIFY2(s.host, s.error.c_str());
        s.host->runDue();
        // The game goes on: no new one, and its words still count.
        QCOMPARE(s.host->store().query(Query{"games2", {}, {}, {}}).size(), size_t(1));
        if (at == 20s)
            QVERIFY(submit(*s.host, uid, words[1]));
        else {
            // One second before the results moment nothing is written yet.
            s.clock.set(kStart + kResultsDelay - 1s);
            s.host->runDue();
            QVERIFY(!docs::find(*s.host->store().get("games2/" + gameIdFor(kStart)), "allranks"));
            s.clock.set(kStart + kResultsDelay);
            s.host->runDue();
            const Map results = *s.host->store().get("games2/" + gameIdFor(kStart));
            const docs::List* allranks = docs::listAt(results, "allranks");
            // The single player ranks with both words, including the one submitted after the first
            // restart.
            QVERIFY(allranks && allranks->size() == 1);
            QCOMPARE(docs::listAt(*allranks->front().map(), "answerArray")->size(), size_t(2));
            // The next game starts exactly at `kGameCycle` and not a second earlier.
            s.clock.set(kStart + kGameCycle - 1s);
            s.host->runDue();
            QCOMPARE(s.host->store().query(Query{"games2", {}, {}, {}}).size(), size_t(1));
            s.clock.set(kStart + kGameCycle);
            s.host->runDue();
            QCOMPARE(s.host->store().query(Query{"games2", {}, {}, {}}).size(), size_t(2));
        }
    }
}

// Game 1's results are owed while game 2 runs; between the writer's commits a player's words of game 2
// are judged, stored and delivered on another thread, and game 1's results come out once.
void TestDurability::resultsWrittenWhileTheNextGameRuns() {
    QTemporaryDir dir;
    Session s(dir.path(), 0s);
    QVERIFY2(s.host, s.error.c_str());
    QVERIFY(playFirstGame(s));
    // A third player who plays only in the second game.
    const std::string late = s.host->accounts().createAnonymous().account->uid;
    // The first game's results fail at their first commit, and the second game is started by the
    // run at `kGameCycle`.
    for (auto at : {kResultsDelay, kGameCycle}) {
        s.clock.set(kStart + at);
        s.plan.arm(Fault::Fail, 1);
        s.host->runDue();
    }
    const std::string game1 = gameIdFor(kStart), game2 = gameIdFor(kStart + kGameCycle);
    QVERIFY(s.host->store().get("games2/" + game2));
    const std::vector<std::string> words = scoringWords(*s.host);

    std::vector<size_t> delivered;
    // Counts the rows delivered for the late player's second-game words each time the listener
    // fires.
    const auto listener = s.host->store().listenQuery(
        Query{"users/" + late + "/games2/" + game2 + "/words", {}, {}, {}},
        [&](const std::vector<Document>& rows) { delivered.push_back(rows.size()); });
    const std::thread::id writer = std::this_thread::get_id();
    std::vector<bool> accepted;
    int pendingRemoved = 0;
    // Between two of the writer's commits, submits the next word on another thread and waits for
    // it to finish.
    s.plan.seen = [&](const std::vector<Write>& writes) {
        // Commits made by the submissions themselves arrive on the async thread and are ignored,
        // so they neither count nor start further submissions.
        if (std::this_thread::get_id() != writer)
            return;
        for (const Write& w : writes)
            pendingRemoved += w.kind == Write::Kind::Delete && w.path == pendingResultsPath(game1);
        if (const size_t next = accepted.size(); next < words.size())
            accepted.push_back(
                std::async(std::launch::async, [&] { return submit(*s.host, late, words[next]); }).get());
    };
    s.clock.set(kStart + kGameCycle + 10s);
    s.host->runDue();
    s.plan.seen = nullptr;
    s.host->store().removeListener(listener);

    QCOMPARE(pendingRemoved, 1);
    // At least five words were submitted, so the results write and the submissions interleaved
    // across at least five commits.
    QVERIFY(accepted.size() >= 5);
    QVERIFY(std::all_of(accepted.begin(), accepted.end(), [](bool a) { return a; }));
    QCOMPARE(s.host->store().query(Query{"users/" + late + "/games2/" + game2 + "/words", {}, {}, {}}).size(),
             accepted.size());
    QCOMPARE(delivered.back(), accepted.size()); // every word reached the listener as it was stored
    const Map results = *s.host->store().get("games2/" + game1);
    const docs::List* allranks = docs::listAt(results, "allranks");
    QVERIFY(allranks);
    std::vector<size_t> answers;
    for (const Value& row : *allranks)
        answers.push_back(docs::listAt(*row.map(), "answerArray")->size());
    // The first game's results hold both original players' answers, three and two words, and only
    // once.
    QCOMPARE(answers, (std::vector<size_t>{3, 2}));
    QVERIFY(!docs::find(*s.host->store().get("games2/" + game2), "allranks"));
}

void TestDurability::accountDeletedWhileResultsAreWritten_data() {
    QTest::addColumn<QString>("before");
    // Each row holds the path prefix of the first write of the commit before which the account is
    // deleted.
    QTest::newRow("deleted before the rating changes") << "testRatingDelta/";
    QTest::newRow("deleted before the results document") << "games2/";
}

// The player is removed in the middle of the results: nothing of it is left or comes back at the
// next start, though its words are in the game's results.
void TestDurability::accountDeletedWhileResultsAreWritten() {
    QFETCH(QString, before);
    QTemporaryDir dir;
    std::string uid;
    {
        Session s(dir.path(), 0s);
        QVERIFY2(s.host, s.error.c_str());
        QVERIFY(playFirstGame(s));
        // The player deleted is whichever uid the host lists first.
        uid = s.host->accounts().uids().front();
        bool deleted = false;
        // Deletes the account once, just before the first commit whose first write path has the
        // chosen prefix.
        s.plan.seen = [&](const std::vector<Write>& writes) {
            if (!deleted && writes.front().path.starts_with(before.toStdString()))
                deleted = s.host->accounts().deleteAccount(uid).ok();
        };
        s.clock.set(kStart + kResultsDelay);
        s.host->runDue();
        s.plan.seen = nullptr;
        QVERIFY(deleted);
    }
    {
        // A restart after the deletion must not recreate any of the player's documents while
        // finishing the results.
        Session s(dir.path(), kResultsDelay + 1s);
        QVERIFY2(s.host, s.error.c_str());
        s.host->runDue();
    }
    const QString left = dump(dir.path());
    QVERIFY(left.contains("allranks"));
    // The deleted player has no `users/` document, so `dump` leaves its raw uid in keys, and the
    // check can look for that uid directly.
    for (const QString& line : left.split('\n')) {
        for (const char* root : {"users/", "newleaderboardusers/", "lastonline/"})
            QVERIFY2(!line.startsWith(root + QString::fromStdString(uid)), qPrintable(line));
    }
}

QTEST_APPLESS_MAIN(TestDurability)
#include "tst_durability.moc"
