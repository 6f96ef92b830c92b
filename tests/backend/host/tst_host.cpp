/*
 * Drives the backend Host end to end through its call functions, store and accounts on a
 * VirtualClock, so that game creation, the end of play and results happen only when a test
 * advances the clock and calls runDue. init starts a fresh in-memory host for each test, and
 * cleanup drops that host before the clock it was started with. The helpers in the anonymous
 * namespace put a word writer over a FaultyStore whose FaultPlan hooks (queried, seen) can park
 * the first commit of words or one read of a collection. Tests use those pauses to fix the order
 * of staging, syncing and answering. The tests fall into three groups: schedule and boards,
 * playing, and players.
 */
#include "backend/Host.h"
#include "backend/base/Times.h"
#include "backend/game/Games.h"
#include "backend/game/Players.h"
#include "backend/game/Submissions.h"
#include "backend/game/WordList.h"
#include "backend/store/Leveldb.h"
#include "tests/backend/host/HostFixture.h"
#include "tests/backend/store/LogSyncEnv.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

using namespace backend;
using namespace std::chrono_literals;
using docs::List;
using docs::Map;
using docs::Value;

// Registering docs::Value as a metatype lets it be a QTest data column (addColumn<Value>) and be
// read back with QFETCH.
Q_DECLARE_METATYPE(docs::Value)

namespace {

// The data directory comes from the LEXARO_HOST_TEST_DATA macro; the small word list and the
// WordNet directory are read from beneath it.
const std::string kData = LEXARO_HOST_TEST_DATA;
const std::string kWords = kData + "/words.txt";

// An empty dataDir is what init uses, while the restart and seeding tests pass a QTemporaryDir
// path so the store outlives one host. schedule=false means games appear only when a test calls
// runDue, and the fixed seed keeps the drawn boards the same from run to run.
HostOptions testOptions(const std::string& dataDir = {}) {
    HostOptions o;
    o.dataDir = dataDir;
    o.wordListPath = kWords;
    o.wordNetDir = kData + "/wordnet";
    // A small scrypt cost (1u << 4 = 16 in the first field) keeps account key derivation cheap,
    // since many tests create several anonymous players.
    o.scrypt = ScryptCost{1u << 4, 8, 1};
    o.schedule = false;
    o.seed = 11;
    return o;
}

// Builds a list of n copies of one text, e.g. strings(150, "cat") for a long played list, or 5000
// entries of 60 letters to go past the payload limit.
Value strings(size_t n, const std::string& text) {
    return Value(List(n, Value(text)));
}

// Holds the host's first commit of words until released, so that calls made meanwhile queue behind
// it; records every commit of words, and the collections queried.
struct WordCommitGate {
    // Both hooks take the same mutex, so the test thread can read queried and commits while the
    // store's committing thread writes them.
    WordCommitGate() {
        // Every query the store runs is recorded by collection name, so a test can poll wasQueried
        // to learn how far the writer has got before it makes its next call.
        plan.queried = [this](const Query& q) {
            std::lock_guard lock(mutex);
            queried.insert(q.collection);
        };
        // Batches with no path containing "/words/" pass straight through, so writes of players,
        // joins or games are never held or recorded here.
        plan.seen = [this](const std::vector<Write>& writes) {
            if (std::none_of(writes.begin(), writes.end(),
                             [](const Write& w) { return w.path.find("/words/") != std::string::npos; }))
                return;
            // A unique_lock is needed because the first words commit waits on the condition
            // variable below.
            std::unique_lock lock(mutex);
            commits.push_back(writes);
            // Only the first words commit is held: once holding is set, every later one is
            // recorded and returns, and after release none waits at all.
            if (holding || released)
                return;
            holding = true;
            changed.notify_all();
            // Notifying before waiting wakes waitHolding; the committing thread then stays parked
            // here until release, so calls made meanwhile must queue behind it.
            changed.wait(lock, [this] { return released; });
        };
    }
    // Returns once the first words commit is parked in seen; holding stays true afterwards, so a
    // later call returns at once.
    void waitHolding() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return holding; });
    }
    // The flag is set under the lock, and notify_all runs after the lock is dropped, so the woken
    // committing thread can take the mutex right away.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
    bool wasQueried(const std::string& collection) {
        std::lock_guard lock(mutex);
        return queried.count(collection) > 0;
    }

    // The plan whose hooks are set in the constructor; the stores of the writers below are built
    // over it.
    hostfixture::FaultPlan plan;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false, released = false;
    // Every words batch in the order it reached the store, the held first one included; read it
    // only under mutex.
    std::vector<std::vector<Write>> commits;
    std::set<std::string> queried;
};

// A word writer of its own, with the player u1, on a store whose first commit of words waits at the
// gate until released.
struct GatedWriter {
    // Members are built in declaration order: the gate and its plan first, then the FaultyStore
    // over them, then Players and a SubmissionWriter over that store with bound as its queue
    // limit.
    GatedWriter(Clock& clock, size_t bound, std::shared_ptr<const LiveGame> running)
        : store(Store::inMemory(), gate.plan), players(store, clock, 1), writer(store, players, clock, bound),
          game(std::move(running)) {}
    // Declared first so its plan is ready when store is built over it.
    WordCommitGate gate;
    hostfixture::FaultyStore store;
    Players players;
    SubmissionWriter writer;
    // The LiveGame handed to every submit of this writer.
    std::shared_ptr<const LiveGame> game;
};

// A word writer of its own over `inner`, seen through `plan`, with the players u1 and u2 to be made.
struct PlayersWriter {
    // The store wraps inner through plan, so a plan's hooks see every write and query the writer
    // and Players make.
    PlayersWriter(std::unique_ptr<Store> inner, hostfixture::FaultPlan& plan, Clock& clock)
        : store(std::move(inner), plan), players(store, clock, 1), writer(store, players, clock) {}
    // Creates u1, u2 and u3, stopping at the first failure; nodiscard makes tests check the result
    // with QVERIFY.
    [[nodiscard]] bool madePlayers() {
        return players.createPlayer("u1").ok() && players.createPlayer("u2").ok() &&
               players.createPlayer("u3").ok();
    }
    hostfixture::FaultyStore store;
    Players players;
    SubmissionWriter writer;
};

// The answers to calls in the order they came: each the name the call was given, or its error.
struct AnswerLog {
    // The returned Reply appends the given name, or the error's message when the call failed, so
    // the log shows the order in which answers arrived and which failed.
    Reply named(const std::string& name) {
        return [this, name](const CallResult& r) {
            std::lock_guard lock(mutex);
            answers.push_back(r.error ? r.error->message : name);
        };
    }
    // Returns a copy taken under the lock, since the writer may still be appending from its own
    // thread.
    std::vector<std::string> soFar() {
        std::lock_guard lock(mutex);
        return answers;
    }

    std::mutex mutex;
    std::vector<std::string> answers;
};

} // namespace

// Each slot runs between init and cleanup, so every test starts with a new host and clock and no
// games.
class TestHost : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void gameEvery120Seconds();
    void resultsAt87Seconds();
    void scheduleThreadStartsAndStops();
    void boardsStayInBounds();
    void storedLetters_data();
    void storedLetters();

    void submissionsJudgedAgainstRunningGame();
    void acceptedWordStoredOnceDuringPlay();
    void longPlayedListsAccepted();
    void joiningMarksPresence();
    void playersWordsKeepTheirOrderUnderConcurrency();
    void groupSpanningTheEndKeepsOnlyWordsInPlay();
    void queuedWordsAnsweredWhenTheHostCloses();
    void removalWaitsForTheWordsBeingCommitted();
    void fullQueueRefusesAtOnce();
    void nextGroupStagedWhileOneSyncs();
    void loneWordAnsweredOnlyAfterItsSync();
    void groupStagedOverAFailedOneStagedAgain();
    void failedCommitTriedAgainCallByCall();
    void joinsAndWordsRememberedAcrossARestart();
    void removedPlayersCallsRefused();
    void warmupsChangeNothing_data();
    void warmupsChangeNothing();
    void identityComesFromAuth();
    void signedOutCallsRefused_data();
    void signedOutCallsRefused();
    void badPayloadsRefused_data();
    void badPayloadsRefused();

    void usernameRules_data();
    void usernameRules();
    void usernamesUniqueWithoutCase();
    void concurrentCallersCannotShareAName();
    void signUpNeedsTheLinkedEmail();
    void playerDocumentsFollowTheAccount();
    void settings();
    void countryFlags_data();
    void countryFlags();
    void timeAndDefinitions_data();
    void timeAndDefinitions();
    void statisticsRecompute();
    void dataDirectorySeededAndKept();

private:
    // Runs a function synchronously with uid as the caller's identity; an empty uid is a
    // signed-out call, which the signedOutCallsRefused rows expect to get Unauthenticated.
    CallResult call(const std::string& name, const std::string& uid,
                    const std::optional<Value>& data = std::nullopt) {
        return host->functions().call(name, CallContext{uid}, data);
    }
    // Creates an anonymous account and returns its uid; the account's users/<uid> record is
    // written with it, as playerDocumentsFollowTheAccount checks.
    std::string newPlayer() { return host->accounts().createAnonymous().account->uid; }
    // Drops the current host before starting one whose store is in memory and seen through plan,
    // so every earlier document and game is gone and callers run runDue again.
    void restartWith(hostfixture::FaultPlan& plan) {
        host.reset();
        std::string error;
        host = Host::start(hostfixture::faultyOptions({}, plan), *clock, &error);
        QVERIFY2(host, error.c_str());
    }
    // Queues a word submission and returns at once; reply is called later from the writer, and one
    // player's replies come back in the order of these calls.
    void submitLater(const std::string& uid, const std::string& word, Reply reply) {
        host->functions().callAsync("submitWordThree", CallContext{uid},
                                    Value(Map{{"purpose", "wordsubmissionupdated"}, {"word", word}}),
                                    std::move(reply));
    }
    // Collects the ids of the player's word documents under the newest game, which is the front of
    // games().
    std::set<std::string> storedWords(const std::string& uid) {
        std::set<std::string> words;
        for (const Document& d : host->store().query(
                 Query{"users/" + uid + "/games2/" + games().front().id + "/words", {}, {}, {}}))
            words.insert(d.id);
        return words;
    }
    // Keeps only the words worth points, in the order possibleWords gives them; tests index into
    // the result, so they first check it is long enough.
    std::vector<std::string> scoringWords() {
        std::vector<std::string> words;
        const BoardAnalysis board = runningBoard();
        for (const ScoredWord& w : board.possibleWords())
            if (w.value > 0)
                words.push_back(w.word);
        return words;
    }
    // A missing document reads as an empty Map, so tests check absence with empty().
    Map doc(const std::string& path) { return host->store().get(path).value_or(Map{}); }
    // Builds a writer separate from the host's, over its own in-memory store, with u1 created;
    // returns nullptr when u1 cannot be made, which callers catch with QVERIFY.
    std::unique_ptr<GatedWriter> gatedWriter(size_t bound = kMaxQueuedSubmissions) {
        auto gated = std::make_unique<GatedWriter>(*clock, bound, runningGame());
        if (!gated->players.createPlayer("u1").ok())
            return nullptr;
        return gated;
    }
    // Sorted on "date" with the newest first: in gameEvery120Seconds the game at t0+120s is all[0]
    // and the one at t0 is all[1].
    std::vector<Document> games() { return host->store().query(Query{"games2", {}, "date", {}}); }
    // The running game, as the word writer is handed it, under the id g1.
    std::shared_ptr<const LiveGame> runningGame() {
        return std::make_shared<const LiveGame>(
            LiveGame{"g1", clock->now(), *docs::mapAt(games().front().data, "allletters"), runningBoard()});
    }
    // Rebuilds the board from the newest game's stored letters and the same word list the host was
    // given, so it judges words as the host does.
    BoardAnalysis runningBoard() {
        return BoardAnalysis(*lettersFromDocument(*docs::mapAt(games().front().data, "allletters")),
                             WordList::load(kWords, nullptr));
    }
    // Any keys in extra go into the payload, but purpose and word always overwrite what extra
    // held; on an error the message is logged and an empty Map is returned, which callers test
    // with empty().
    Map submit(const std::string& uid, const std::string& word, Map extra = {}) {
        extra["purpose"] = "wordsubmissionupdated";
        extra["word"] = word;
        const CallResult r = call("submitWordThree", uid, Value(extra));
        if (r.error)
            qWarning("%s", r.error->message.c_str());
        return r.data.map() ? *r.data.map() : Map{};
    }
    // A possible word of the running board worth points, one worth none, and one not possible (the
    // host's board over the small list, the best of its draws, often allows every listed word).
    struct Picks {
        // Each stays empty when the board has no such word; impossible falls back to a fixed text.
        std::string scoring, zero, impossible;
    };
    // scoring and zero are the first words in possibleWords order with a positive and a zero
    // value; impossible is the first listed word that judge rejects, and "tea" only when judge
    // accepts every listed word.
    Picks picks() {
        Picks p;
        const BoardAnalysis board = runningBoard();
        for (const ScoredWord& w : board.possibleWords()) {
            if (w.value > 0 && p.scoring.empty())
                p.scoring = w.word;
            if (w.value == 0 && p.zero.empty())
                p.zero = w.word;
        }
        auto list = WordList::load(kWords, nullptr);
        for (size_t i = 0; i < list->size() && p.impossible.empty(); ++i)
            if (!board.judge(list->word(i)))
                p.impossible = std::string(list->word(i));
        if (p.impossible.empty())
            p.impossible = "tea";
        return p;
    }

    // Members are destroyed in reverse order, host before clock, which matches the order cleanup
    // resets them.
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<Host> host;
};

// With schedule off, the new host has no game until the test calls runDue.
void TestHost::init() {
    clock = std::make_unique<VirtualClock>();
    std::string error;
    host = Host::start(testOptions(), *clock, &error);
    QVERIFY2(host, error.c_str());
}

void TestHost::cleanup() {
    host.reset();
    clock.reset();
}

// ---- schedule and boards

void TestHost::gameEvery120Seconds() {
    // Starts at the clock's initial time, which becomes the first game's date.
    const TimePoint t0 = clock->now();
    QVERIFY(games().empty());
    // Two runDue calls at the same time still make one game: a game is due only once per slot.
    host->runDue();
    host->runDue();
    QCOMPARE(games().size(), size_t(1));
    // At 119 seconds the next slot is not yet due, so the count stays at 1; one more second makes
    // it due.
    clock->advance(119s);
    host->runDue();
    QCOMPARE(games().size(), size_t(1));
    clock->advance(1s);
    host->runDue();
    auto all = games();
    QCOMPARE(all.size(), size_t(2));
    // all[0] is the newest game, at t0+120s, and all[1] the first, at t0.
    QCOMPARE(docs::timestampAt(all[0].data, "date")->micros, toTimestamp(t0 + 120s).micros);
    QCOMPARE(docs::timestampAt(all[1].data, "date")->micros, toTimestamp(t0).micros);
    // Game ids sort in date order: the earlier game's id is lower.
    QVERIFY(all[1].id < all[0].id);
    for (const Document& g : all) {
        // Each game carries its own id in gameID, and its stored letters read back within bounds.
        QCOMPARE(docs::textOr(g.data, "gameID"), g.id);
        const auto letters = lettersFromDocument(*docs::mapAt(g.data, "allletters"));
        QVERIFY(letters && lettersInBounds(*letters));
    }
    // A long pause skips the games it missed and keeps the 120-second grid.
    clock->advance(10min);
    // The clock now stands at t0+720s, a multiple of 120, so the missed slots make one game dated
    // t0+720s rather than five, giving three in all.
    host->runDue();
    all = games();
    QCOMPARE(all.size(), size_t(3));
    QCOMPARE(docs::timestampAt(all[0].data, "date")->micros, toTimestamp(t0 + 720s).micros);
}

// Results are written 87 seconds after a game starts: at 86 seconds the game has no allranks, and
// at 87 it has them.
void TestHost::resultsAt87Seconds() {
    host->runDue();
    const std::string uid = newPlayer();
    const std::string id = games().front().id;
    const Picks p = picks();
    QVERIFY(!p.scoring.empty());
    submit(uid, p.scoring);
    clock->advance(86s);
    host->runDue();
    QVERIFY(!docs::find(doc("games2/" + id), "allranks"));
    clock->advance(1s);
    host->runDue();
    QVERIFY(docs::find(doc("games2/" + id), "allranks"));
    // 87 seconds is before the next 120-second slot, so no second game was made.
    QCOMPARE(games().size(), size_t(1));
}

// With schedule on, start makes the first game itself, before any runDue; runDue still makes the
// next one once the clock moves 120s.
void TestHost::scheduleThreadStartsAndStops() {
    HostOptions o = testOptions();
    o.schedule = true;
    VirtualClock c;
    std::string error;
    auto scheduled = Host::start(o, c, &error);
    QVERIFY2(scheduled, error.c_str());
    QCOMPARE(scheduled->store().query(Query{"games2", {}, {}, {}}).size(), size_t(1));
    c.advance(120s);
    scheduled->runDue();
    QCOMPARE(scheduled->store().query(Query{"games2", {}, {}, {}}).size(), size_t(2));
    // stop is called twice to check that a second stop on an already stopped host returns.
    scheduled->stop();
    scheduled->stop();
}

void TestHost::boardsStayInBounds() {
    // Fixed seed 3, so the 500 random letter sets and the 20 boards are the same on every run.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 500; ++i)
        QVERIFY(lettersInBounds(randomLetters(rng)));
    // The larger system dictionary is needed to reach kMinPossibleWords; without it the rest of
    // this test is skipped.
    const std::string american = "/usr/share/dict/american-english";
    if (!QFile::exists(QString::fromStdString(american)))
        QSKIP("wamerican is not installed");
    const auto words = WordList::load(american, nullptr);
    for (int i = 0; i < 20; ++i) {
        const BoardAnalysis board = playableBoard(words, rng);
        QVERIFY(board.totalPossibleWords() >= kMinPossibleWords);
        QVERIFY(lettersInBounds(board.letters()));
    }
    // A list too small for the rule still gives a board, the best of the draws.
    QVERIFY(playableBoard(WordList::load(kWords, nullptr), rng).totalPossibleWords() > 0);
}

// Each row stores one letter's value in a letters document: whole numbers up to 3 and three texts
// read back, while 4, a real 1.0 and any other text do not; a null stored value means the letter's
// key is removed.
void TestHost::storedLetters_data() {
    QTest::addColumn<QString>("letter");
    QTest::addColumn<Value>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("points") << "A" << Value(3) << true;
    QTest::newRow("no points") << "B" << Value(0) << true;
    QTest::newRow("doubled") << "C" << Value("doubled") << true;
    QTest::newRow("trippled") << "D" << Value("trippled") << true;
    QTest::newRow("disabled") << "E" << Value("disabled") << true;
    QTest::newRow("too many points") << "F" << Value(4) << false;
    QTest::newRow("a real") << "G" << Value(1.0) << false;
    QTest::newRow("unknown text") << "H" << Value("tripled") << false;
    QTest::newRow("missing") << "Z" << Value() << false;
}

// A drawn letter set goes through lettersDocument and back unchanged, then one letter's stored
// value is replaced or removed to see whether the document still reads.
void TestHost::storedLetters() {
    QFETCH(QString, letter);
    QFETCH(Value, stored);
    QFETCH(bool, readable);
    std::mt19937_64 rng(5);
    const Letters drawn = randomLetters(rng);
    Map map = lettersDocument(drawn);
    // One entry per letter of the alphabet.
    QCOMPARE(map.size(), size_t(26));
    QVERIFY(lettersFromDocument(map) && lettersDocument(*lettersFromDocument(map)) == map);
    // The "missing" row uses a null Value to mean the key is erased rather than stored as null.
    if (stored.isNull())
        map.erase(letter.toStdString());
    else
        map[letter.toStdString()] = stored;
    const auto back = lettersFromDocument(map);
    QCOMPARE(back.has_value(), readable);
    // A readable value is written back exactly as it was stored, e.g. "doubled" stays the text and
    // 3 stays the number.
    if (readable)
        QVERIFY(lettersDocument(*back).at(letter.toStdString()) == stored);
}

// ---- playing

void TestHost::submissionsJudgedAgainstRunningGame() {
    // Every odd input (unlisted, capitalised, accented, one letter) and each listed word in its
    // own and upper case is checked against what the test's board makes of the same text.
    host->runDue();
    const std::string uid = newPlayer();
    const BoardAnalysis board = runningBoard();
    auto list = WordList::load(kWords, nullptr);
    std::vector<std::string> words = {"tea", "Zebra", "café", "x"};
    for (size_t i = 0; i < list->size(); ++i) {
        words.emplace_back(list->word(i));
        words.push_back(QString::fromStdString(std::string(list->word(i))).toUpper().toStdString());
    }
    for (const std::string& w : words) {
        const Map answer = submit(uid, w);
        // When judge gives no verdict the host must answer isaword false and zeros for totalvalue
        // and yourWordRank; totalPossibleWords is the board's count whatever the word.
        const auto judged = board.judge(w);
        QVERIFY2(answer.count("time3"), w.c_str());
        QCOMPARE(answer.at("isaword"), Value(judged.has_value()));
        QCOMPARE(answer.at("totalvalue"), Value(judged ? judged->value : int64_t(0)));
        QCOMPARE(answer.at("yourWordRank"), Value(judged ? judged->rank : int64_t(0)));
        QCOMPARE(answer.at("totalPossibleWords"), Value(board.totalPossibleWords()));
    }
}

// Checks what a submission writes: any submission joins the player, only a word worth points gets
// a word document, and a repeat keeps the first one.
void TestHost::acceptedWordStoredOnceDuringPlay() {
    host->runDue();
    const std::string uid = newPlayer();
    const std::string id = games().front().id;
    const std::string words = "users/" + uid + "/games2/" + id + "/words";
    const Picks p = picks();
    QVERIFY(!p.scoring.empty() && !p.zero.empty() && !p.impossible.empty());

    // No round score exists before the player's first call of this game.
    QVERIFY(doc("games2/" + id + "/roundscores/" + uid).empty());
    // Even a word not possible on the board joins the player, leaving only the optIn marker.
    submit(uid, p.impossible);
    QCOMPARE(doc("games2/" + id + "/roundscores/" + uid), (Map{{"optIn", true}}));
    // A possible word worth no points writes no word document.
    submit(uid, p.zero);
    QVERIFY(host->store().query(Query{words, {}, {}, {}}).empty());

    const Map answer = submit(uid, p.scoring);
    const Map stored = doc(words + "/" + p.scoring);
    QCOMPARE(stored.at("word"), Value(p.scoring));
    QCOMPARE(stored.at("totalvalue"), answer.at("totalvalue"));
    QCOMPARE(stored.at("yourWordRank"), answer.at("yourWordRank"));
    QCOMPARE(stored.at("totalPossibleWords"), answer.at("totalPossibleWords"));
    // The stored time is the clock's time at the submission.
    QCOMPARE(*docs::timestampAt(stored, "time"), toTimestamp(clock->now()));

    clock->advance(2s);
    // Two seconds later the same word in upper case neither rewrites the document, whose time
    // would have moved, nor adds a second one.
    submit(uid, QString::fromStdString(p.scoring).toUpper().toStdString());
    QCOMPARE(doc(words + "/" + p.scoring), stored);
    QCOMPARE(host->store().query(Query{words, {}, {}, {}}).size(), size_t(1));

    // After the 85 seconds of play a word is still judged, but no longer counts.
    clock->advance(83s);
    // With 2s and 83s added, 85 seconds have passed since the game started, so play is over.
    host->runDue();
    // The stored word is removed first, so its absence after the late submission shows that the
    // late word wrote nothing.
    host->store().remove(words + "/" + p.scoring);
    const Map late = submit(uid, p.scoring);
    QCOMPARE(late.at("isaword"), Value(true));
    QVERIFY(host->store().query(Query{words, {}, {}, {}}).empty());
}

// Played lists of 150 entries each, as text and as entries, are accepted and the word still
// scores; compare the oversized list refused in badPayloadsRefused.
void TestHost::longPlayedListsAccepted() {
    host->runDue();
    const std::string uid = newPlayer();
    const Picks p = picks();
    List all(150, Value(Map{{"time", "2026-01-05T10:00:10.000Z"},
                            {"value", 3},
                            {"word", "cat"},
                            {"wordPercent", 10},
                            {"yourWordRank", 4}}));
    const CallResult r = call("submitWordThree", uid,
                              Value(Map{{"purpose", "wordsubmissionupdated"},
                                        {"word", p.scoring},
                                        {"answerarray", strings(150, "cat")},
                                        {"answerarrayAll", Value(all)}}));
    QVERIFY2(!r.error, r.error ? r.error->message.c_str() : "");
    QVERIFY(docs::integerOr(*r.data.map(), "totalvalue") > 0);
}

void TestHost::joiningMarksPresence() {
    const std::string uid = newPlayer();
    // With no game running, joining is refused with FailedPrecondition.
    QCOMPARE(call("optInToPlay", uid).error->code, Code::FailedPrecondition);
    host->runDue();
    const std::string id = games().front().id;
    // Joining writes both the optIn marker and the presence document, whose username is copied
    // from the player's record.
    QVERIFY(!call("optInToPlay", uid).error);
    QCOMPARE(doc("games2/" + id + "/roundscores/" + uid), (Map{{"optIn", true}}));
    const Map online = doc("lastonline/" + uid);
    QCOMPARE(online.at("gameID"), Value(id));
    QCOMPARE(online.at("username"), doc("users/" + uid).at("username"));
    QCOMPARE(*docs::timestampAt(online, "lastonline"), toTimestamp(clock->now()));

    // Presence is written with the join marker only: later calls of the same game write nothing.
    clock->advance(5s);
    // Five seconds on, a second join and a submission leave the presence document unchanged, its
    // time included.
    QVERIFY(!call("optInToPlay", uid).error);
    submit(uid, "qqqqqq");
    QCOMPARE(doc("lastonline/" + uid), online);

    const std::string late = newPlayer();
    // The clock now stands at 5s + 90s = 95 seconds into the game, after play, so a join succeeds
    // but writes no marker and no presence.
    clock->advance(90s);
    QVERIFY(!call("optInToPlay", late, Value(List{})).error);
    QVERIFY(doc("games2/" + id + "/roundscores/" + late).empty());
    QVERIFY(doc("lastonline/" + late).empty());
}

// Many threads submit for many players without waiting: each player's verdicts come back in the order
// of its submissions, each the verdict of its own word, and every word in play is stored.
void TestHost::playersWordsKeepTheirOrderUnderConcurrency() {
    // 6 threads each submit 40 words for each of their 4 players, 960 calls in all, without
    // waiting for answers.
    host->runDue();
    const BoardAnalysis board = runningBoard();
    const std::vector<std::string> words = scoringWords();
    QVERIFY(words.size() >= 5);
    constexpr int kThreads = 6, kPlayersPerThread = 4, kWordsPerPlayer = 40;
    std::vector<std::string> uids;
    uids.reserve(size_t{kThreads} * kPlayersPerThread);
    for (int i = 0; i < kThreads * kPlayersPerThread; ++i)
        uids.push_back(newPlayer());

    std::mutex mutex;
    // Per player, the order numbers k of its answers as they arrived; compared with 0..39 at the
    // end.
    std::vector<std::vector<int>> answered(uids.size());
    std::vector<std::string> wrong;
    std::atomic<int> replies{0};
    // Spreads players and turns over the scoring words, e.g. player 1's third word (k=2) is
    // words[(7 + 6) % n]; words repeat, so the stored set is the distinct words.
    auto wordOf = [&](size_t p, int k) { return words[(p * 7 + size_t(k) * 3) % words.size()]; };
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kWordsPerPlayer; ++k)
                for (int i = 0; i < kPlayersPerThread; ++i) {
                    const size_t p = size_t(t) * kPlayersPerThread + size_t(i);
                    const std::string word = wordOf(p, k);
                    // The word is captured by value because the loop variable changes before the
                    // reply runs; judged is read without a check because every submitted word is a
                    // scoring word.
                    submitLater(uids[p], word, [&, p, k, word](CallResult r) {
                        const auto judged = board.judge(word);
                        std::lock_guard lock(mutex);
                        answered[p].push_back(k);
                        if (r.error || !r.data.map() ||
                            docs::integerOr(*r.data.map(), "totalvalue") != judged->value ||
                            docs::integerOr(*r.data.map(), "yourWordRank") != judged->rank)
                            wrong.push_back(word);
                        ++replies;
                    });
                }
        });
    for (std::thread& t : threads)
        t.join();
    // Replies arrive from the writer after the submitting threads have finished, so the count is
    // polled until it reaches 24 × 40.
    QTRY_COMPARE(replies.load(), int(uids.size()) * kWordsPerPlayer);

    std::vector<int> inOrder(kWordsPerPlayer);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    QCOMPARE(wrong, std::vector<std::string>{});
    for (size_t p = 0; p < uids.size(); ++p) {
        QCOMPARE(answered[p], inOrder);
        std::set<std::string> submitted;
        for (int k = 0; k < kWordsPerPlayer; ++k)
            submitted.insert(wordOf(p, k));
        QCOMPARE(storedWords(uids[p]), submitted);
        // Each player's round score holds only the join marker.
        QCOMPARE(doc("games2/" + games().front().id + "/roundscores/" + uids[p]), (Map{{"optIn", true}}));
    }
}

// Words queued while the writer is busy are committed together; those that arrived after the end of
// play are answered with their verdicts but not stored, and a player who joins after it is not marked.
void TestHost::groupSpanningTheEndKeepsOnlyWordsInPlay() {
    // The host is restarted over the gate's plan so that its own writer's first words commit can
    // be held.
    WordCommitGate gate;
    restartWith(gate.plan);
    host->runDue();
    const std::string id = games().front().id;
    const std::vector<std::string> words = scoringWords();
    QVERIFY(words.size() >= 5);
    const std::string a = newPlayer(), b = newPlayer(), late = newPlayer();
    // One second before the end of play, so the first three words are in play and the clock move
    // below ends it.
    clock->advance(kPlayTime - 1s);

    std::mutex mutex;
    std::atomic<int> replies{0};
    std::vector<std::string> refused;
    // Records any call that failed or whose word was not judged a word; all six calls are expected
    // to give verdicts.
    auto expectVerdict = [&](CallResult r) {
        if (r.error || !docs::boolOr(*r.data.map(), "isaword")) {
            std::lock_guard lock(mutex);
            refused.push_back(r.error ? r.error->message : "not a word");
        }
        ++replies;
    };
    // This first word's commit is held at the gate; the next two calls queue behind it while play
    // is still on.
    submitLater(a, words[0], expectVerdict);
    gate.waitHolding();
    submitLater(a, words[1], expectVerdict);
    submitLater(b, words[2], expectVerdict);
    clock->advance(1s); // play ends
    // These two words and the join below arrive after play ended, while the first commit is still
    // held.
    submitLater(a, words[3], expectVerdict);
    submitLater(b, words[4], expectVerdict);
    host->functions().callAsync("optInToPlay", CallContext{late}, std::nullopt, [&](CallResult r) {
        if (r.error) {
            std::lock_guard lock(mutex);
            refused.push_back(r.error->message);
        }
        ++replies;
    });
    gate.release();
    // Five submissions and one join make six replies.
    QTRY_COMPARE(replies.load(), 6);

    QCOMPARE(refused, std::vector<std::string>{});
    // Only the words sent before the end are stored: words[3] and words[4] got verdicts but no
    // documents.
    QCOMPARE(storedWords(a), (std::set<std::string>{words[0], words[1]}));
    QCOMPARE(storedWords(b), (std::set<std::string>{words[2]}));
    QVERIFY(!doc("games2/" + id + "/roundscores/" + b).empty());
    QVERIFY(doc("games2/" + id + "/roundscores/" + late).empty());
    QVERIFY(doc("lastonline/" + late).empty());
    // The words queued behind the first commit went in one commit.
    std::lock_guard lock(gate.mutex);
    // Two words commits: the held first one, and one for words[1] and words[2] together; the late
    // words made none.
    QCOMPARE(gate.commits.size(), size_t(2));
    std::set<std::string> grouped;
    for (const Write& w : gate.commits[1])
        grouped.insert(w.path);
    QVERIFY(grouped.count("users/" + a + "/games2/" + id + "/words/" + words[1]));
    QVERIFY(grouped.count("users/" + b + "/games2/" + id + "/words/" + words[2]));
}

// Calls still queued when the host closes are answered, not dropped; the close waits for them.
void TestHost::queuedWordsAnsweredWhenTheHostCloses() {
    WordCommitGate gate;
    // The host's store is restarted over the gate so that its first words commit can be held while
    // 50 more calls queue.
    restartWith(gate.plan);
    host->runDue();
    const std::vector<std::string> words = scoringWords();
    const std::string uid = newPlayer();
    std::atomic<int> answered{0}, failed{0};
    auto count = [&](const CallResult& r) {
        failed += r.error ? 1 : 0;
        ++answered;
    };
    submitLater(uid, words[0], count);
    gate.waitHolding();
    constexpr int kQueued = 50;
    for (int i = 1; i <= kQueued; ++i)
        submitLater(uid, words[size_t(i) % words.size()], count);
    // The reset runs on its own thread: the close waits for the queued calls, and they stay behind
    // the held commit until release is called on this thread.
    std::thread closing([&] { host.reset(); });
    gate.release();
    closing.join();
    // Every call is answered, the held one and all 50 queued, and none with an error.
    QCOMPARE(answered.load(), kQueued + 1);
    QCOMPARE(failed.load(), 0);
}

// Past its bound the writer's queue refuses a call at once; the calls it holds are answered.
void TestHost::fullQueueRefusesAtOnce() {
    host->runDue();
    const std::vector<std::string> words = scoringWords();
    // With a bound of 2, the writer holds the first call in its commit at the gate, takes two more
    // into its queue and refuses the third.
    constexpr size_t kBound = 2;
    const auto gated = gatedWriter(kBound);
    QVERIFY(gated);
    auto& [gate, store, players, writer, shared] = *gated;
    std::atomic<int> answered{0};
    std::vector<Code> codes;
    std::mutex mutex;
    auto record = [&](CallResult r) {
        std::lock_guard lock(mutex);
        codes.push_back(r.error ? r.error->code : Code::Ok);
        ++answered;
    };
    // This first call is taken out of the queue and parked in its commit, so it does not count
    // toward the bound.
    writer.submit("u1", shared, words[0], record);
    gate.waitHolding();
    // Three more calls: two fill the queue and the third is refused with ResourceExhausted before
    // the writer moves.
    for (size_t i = 1; i <= kBound + 1; ++i)
        writer.submit("u1", shared, words[i], record);
    {
        std::lock_guard lock(mutex);
        QCOMPARE(codes, std::vector<Code>{Code::ResourceExhausted}); // answered before the writer moved
    }
    gate.release();
    // All four calls get answers: the refusal first, then the three that were held, once released.
    QTRY_COMPARE(answered.load(), int(kBound) + 2);
    std::lock_guard lock(mutex);
    QCOMPARE(codes, (std::vector<Code>{Code::ResourceExhausted, Code::Ok, Code::Ok, Code::Ok}));
}

namespace {

// A store on disk in `dir` whose log syncs `env` holds back; nullptr with *error when it cannot open.
std::unique_ptr<Store> heldSyncStore(const QTemporaryDir& dir, HeldSyncEnv& env, std::string* error) {
    // The env is declared before the store in each test, so it outlives the store that refers to
    // it.
    LeveldbOptions options;
    options.env = &env;
    return Store::open(dir.path().toStdString(), error, options);
}

// Holds the writer's read of `collection` until letGo(); made before the writer that uses the plan.
struct HeldRead {
    // Wraps the gate's current queried hook, copied here, so that queries are still recorded; a
    // query of collection is recorded first and then waits, so wasQueried turns true while the
    // read is parked.
    HeldRead(WordCommitGate& gate, std::string held) : collection(std::move(held)) {
        gate.plan.queried = [this, noted = gate.plan.queried](const Query& q) {
            noted(q);
            std::unique_lock lock(mutex);
            // Queries of other collections pass at once, and after letGo every query passes.
            changed.wait(lock, [&] { return on || q.collection != collection; });
        };
    }
    // After on is set, the hook lets through the read that is parked now and every later one.
    void letGo() {
        {
            std::lock_guard lock(mutex);
            on = true;
        }
        changed.notify_all();
    }

    const std::string collection;
    std::mutex mutex;
    std::condition_variable changed;
    bool on = false;
};

// Lets a held sync go before the writer, which waits for its last group, is destroyed.
struct LetSyncsGo {
    HeldSyncEnv& env;
    // Declared after the writer, so it is destroyed first and lets held syncs go even when a test
    // returns early.
    ~LetSyncsGo() { env.release(); }
};

} // namespace

// While a group of words syncs, the writer judges and stages the calls that come into the next
// group, committed in one write; each group is answered, in order, only once its own sync has
// returned.
void TestHost::nextGroupStagedWhileOneSyncs() {
    // The host only supplies a board here; the words go to a separate writer over a leveldb store
    // whose log syncs the env holds.
    host->runDue();
    const std::vector<std::string> words = scoringWords();
    const std::string firstRead = "users/u1/games2/g1/words";
    QTemporaryDir dir;
    HeldSyncEnv env;
    std::string error;
    auto disk = heldSyncStore(dir, env, &error);
    QVERIFY2(disk, error.c_str());
    // Released at once, so the gate only records queries and commits; the HeldRead below holds the
    // first read instead.
    WordCommitGate gate; // never holds a commit: the words' syncs are held instead
    gate.release();
    // The writer's read of u1's words waits until a call is queued behind the first, so that the
    // first group goes to the sync thread rather than being committed by the writer.
    HeldRead read(gate, firstRead);
    // Declared before the writer so it is destroyed after it.
    AnswerLog answered; // outlives the writer, which answers into it as it stops
    PlayersWriter w(std::move(disk), gate.plan, *clock);
    QVERIFY(w.madePlayers());
    const auto game = runningGame();
    // Declared after the writer and destroyed before it, so a test that returns early still lets
    // the held read and syncs go and the writer can finish.
    struct LetGo {
        HeldSyncEnv& env;
        HeldRead& read;
        ~LetGo() { // before the writer waits for its last group
            read.letGo();
            env.release();
        }
    } letGo{env, read};

    // From here each log sync is held until letOneGo or release.
    env.hold();
    w.writer.submit("u1", game, words[0], answered.named("first"));
    // The first call's read is now parked, so the second call queues behind it.
    QTRY_VERIFY(gate.wasQueried(firstRead));
    w.writer.submit("u2", game, words[1], answered.named("second"));
    read.letGo();
    // The first group is syncing and held; the writer is free to take the second call.
    env.waitForSyncs(1);
    QTRY_VERIFY(gate.wasQueried("users/u2/games2/g1/words")); // staged while the first group syncs
    w.writer.submit("u3", game, words[2], answered.named("third"));
    // A player's words are read under the writer's lock that staging holds, and the sync thread
    // takes that lock to take the next group: once read, the third is in the second group.
    QTRY_VERIFY(gate.wasQueried("users/u3/games2/g1/words"));
    // Nothing is answered while the first group's sync is held, even though two more groups' words
    // were read.
    QCOMPARE(answered.soFar(), std::vector<std::string>{});
    // Letting the first sync go answers only the first call; the second group's sync then starts
    // and is held.
    env.letOneGo();
    env.waitForSyncs(2);
    QCOMPARE(answered.soFar(), std::vector<std::string>{"first"});
    // The fourth call comes after the second group was taken, so it forms a group of its own.
    w.writer.submit("u1", game, words[3], answered.named("fourth"));
    env.letOneGo();
    env.waitForSyncs(3); // the second and the third were written together
    QCOMPARE(answered.soFar(), (std::vector<std::string>{"first", "second", "third"}));
    // Releasing all held syncs lets the fourth group through; answers still come in call order.
    env.release();
    QTRY_COMPARE(answered.soFar().size(), size_t(4));
    QCOMPARE(answered.soFar(), (std::vector<std::string>{"first", "second", "third", "fourth"}));
    for (const auto& [uid, word] :
         {std::pair{"u1", words[0]}, {"u2", words[1]}, {"u3", words[2]}, {"u1", words[3]}})
        QVERIFY(w.store.exists("users/" + std::string(uid) + "/games2/g1/words/" + word));
}

// A lone word with no call behind it is committed by the writer itself: it is answered only once
// its sync has returned, and the words that come meanwhile are answered after it, in order.
void TestHost::loneWordAnsweredOnlyAfterItsSync() {
    // Like the test above, but with no call behind the first word, so the writer commits it
    // itself.
    host->runDue();
    const std::vector<std::string> words = scoringWords();
    QTemporaryDir dir;
    HeldSyncEnv env;
    std::string error;
    auto disk = heldSyncStore(dir, env, &error);
    QVERIFY2(disk, error.c_str());
    WordCommitGate gate;
    gate.release();
    AnswerLog answered; // outlives the writer, which answers into it as it stops
    PlayersWriter w(std::move(disk), gate.plan, *clock);
    QVERIFY(w.madePlayers());
    const auto game = runningGame();
    const LetSyncsGo letGo{env};

    env.hold();
    w.writer.submit("u1", game, words[0], answered.named("first"));
    // The first word's sync is started and held; the two calls below queue while it waits.
    env.waitForSyncs(1);
    w.writer.submit("u2", game, words[1], answered.named("second"));
    w.writer.submit("u1", game, words[2], answered.named("third"));
    // The lone word is not answered before its sync returns.
    QCOMPARE(answered.soFar(), std::vector<std::string>{});
    // Letting that sync go answers the first call alone; the sync of the next two is then held
    // until release.
    env.letOneGo();
    env.waitForSyncs(2);
    QCOMPARE(answered.soFar(), std::vector<std::string>{"first"});
    env.release();
    QTRY_COMPARE(answered.soFar().size(), size_t(3));
    QCOMPARE(answered.soFar(), (std::vector<std::string>{"first", "second", "third"}));
    for (const auto& [uid, word] : {std::pair{"u1", words[0]}, {"u2", words[1]}, {"u1", words[2]}})
        QVERIFY(w.store.exists("users/" + std::string(uid) + "/games2/g1/words/" + word));
}

// While a group of words is committed the players' lock is free, so a name is checked at once; a
// removal of a player in the group waits for that commit, so that none of its documents outlives it.
void TestHost::removalWaitsForTheWordsBeingCommitted() {
    // The player named u2 is never created; only the name check is asked of it.
    host->runDue();
    const std::vector<std::string> words = scoringWords();
    const auto gated = gatedWriter();
    QVERIFY(gated);
    auto& [gate, store, players, writer, shared] = *gated;
    std::atomic<int> answered{0};
    // The answer comes after release, once the held commit has gone through.
    writer.submit("u1", shared, words[0], [&](const CallResult& r) {
        QVERIFY(!r.error);
        ++answered;
    });
    gate.waitHolding();
    // The name check returns while u1's words commit is held, so it did not wait on that commit.
    QCOMPARE(players.checkName("u2", "someone_new"), NameCheck::Available);
    Status removed{"not yet"};
    // The removal runs on its own thread because it waits for the held commit; release then lets
    // both finish.
    std::thread removing([&removed, &players = players] { removed = players.removePlayer("u1"); });
    gate.release();
    removing.join();
    QVERIFY2(removed.ok(), removed.error.c_str());
    QTRY_COMPARE(answered.load(), 1);
    // None of u1's documents outlived the removal: its words, its game document and its presence
    // are all gone.
    QVERIFY(store.query(Query{"users/u1/games2/g1/words", {}, {}, {}}, nullptr).empty());
    QVERIFY(!store.exists("users/u1/games2/g1"));
    QVERIFY(!store.exists("lastonline/u1"));
}

// A failed commit of words undoes what its group added to the writer's memory: the group staged
// while it was written is staged again, and writes the word it had taken as stored by the other.
void TestHost::groupStagedOverAFailedOneStagedAgain() {
    // The writer's store is the gate's FaultyStore over another FaultyStore driven by faults, so a
    // commit is first held by the gate and then failed by the inner store.
    host->runDue();
    const std::vector<std::string> words = scoringWords();
    const std::string firstRead = "users/u1/games2/g1/words";
    WordCommitGate gate; // holds the first group's commit
    HeldRead read(gate, firstRead);
    hostfixture::FaultPlan faults;
    AnswerLog answered; // outlives the writer, which answers into it as it stops
    PlayersWriter w(std::make_unique<hostfixture::FaultyStore>(Store::inMemory(), faults), gate.plan, *clock);
    QVERIFY(w.madePlayers());
    const auto game = runningGame();
    struct LetGo {
        WordCommitGate& gate;
        HeldRead& read;
        ~LetGo() { // before the writer waits for its last group
            read.letGo();
            gate.release();
        }
    } letGo{gate, read};

    // The first group's commit is held by the gate and then fails in the inner store, and so does
    // its retry.
    faults.arm(hostfixture::Fault::Fail, 1, 2); // the first group's commit, and its call's retry
    w.writer.submit("u1", game, words[0], answered.named("first"));
    // The first call's read is parked, so the next two calls queue behind it.
    QTRY_VERIFY(gate.wasQueried(firstRead));
    // Queued while the writer stages the first group, so taken together as the next.
    w.writer.submit("u2", game, words[1], answered.named("second"));
    // The same word from the same player as the first call: it is written only because the failed
    // first commit is not taken as stored.
    w.writer.submit("u1", game, words[0], answered.named("third"));
    read.letGo();
    // The first group's commit is held, and while it is, the writer stages the next group and
    // reads u2's words.
    gate.waitHolding();
    QTRY_VERIFY(gate.wasQueried("users/u2/games2/g1/words"));
    gate.release();
    QTRY_COMPARE(answered.soFar().size(), size_t(3));
    // The first call gets the save error; the other two are answered after it, in call order.
    QCOMPARE(answered.soFar(),
             (std::vector<std::string>{"The submission could not be saved", "second", "third"}));
    // The third call's write put words[0] in place after the first one failed.
    QVERIFY(w.store.exists(firstRead + "/" + words[0]));
    QVERIFY(w.store.exists("users/u2/games2/g1/words/" + words[1]));
}

// A commit of words that fails is tried again call by call; nothing it would have written is taken as
// stored, so each word and join is written by the retry.
void TestHost::failedCommitTriedAgainCallByCall() {
    // The host is restarted over plan so that the first commit can be made to fail.
    hostfixture::FaultPlan plan;
    restartWith(plan);
    host->runDue();
    const std::string id = games().front().id;
    const std::string uid = newPlayer();
    const std::string word = scoringWords().front();
    // Only the first commit fails; the call-by-call retry goes through.
    plan.arm(hostfixture::Fault::Fail, 1);
    QVERIFY(!submit(uid, word).empty());
    // The retry wrote the word, the join marker and the presence, none of which the failed commit
    // was taken to have written.
    QCOMPARE(storedWords(uid), std::set<std::string>{word});
    QCOMPARE(doc("games2/" + id + "/roundscores/" + uid), (Map{{"optIn", true}}));
    QVERIFY(!doc("lastonline/" + uid).empty());
}

// A host started during a game knows who has joined it and what each player has stored: neither a
// player's presence nor a word is written twice.
void TestHost::joinsAndWordsRememberedAcrossARestart() {
    // Uses an on-disk host so the store survives the restart; the restart 10 seconds in stays
    // inside the same game's play.
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    std::string error;
    host.reset();
    host = Host::start(testOptions(path), *clock, &error);
    QVERIFY2(host, error.c_str());
    host->runDue();
    const std::string uid = newPlayer();
    const std::vector<std::string> words = scoringWords();
    // words[0] is stored and the player joined, with presence, at the first host's time.
    submit(uid, words[0]);
    const Map online = doc("lastonline/" + uid);
    const std::string firstWord = "users/" + uid + "/games2/" + games().front().id + "/words/" + words[0];
    const Map first = doc(firstWord);
    QVERIFY(!online.empty() && !first.empty());

    host.reset();
    clock->advance(10s);
    // The clock moved 10s, so a rewrite of the presence or of words[0] would carry a different
    // time.
    host = Host::start(testOptions(path), *clock, &error);
    QVERIFY2(host, error.c_str());
    submit(uid, words[1]);
    // Sent again after the restart, words[0] is not written a second time: its document equals the
    // first one.
    submit(uid, words[0]);
    QCOMPARE(storedWords(uid), (std::set<std::string>{words[0], words[1]}));
    QCOMPARE(doc(firstWord), first);
    QCOMPARE(doc("lastonline/" + uid), online);
}

// Once a player's record is gone, by a deleted account or a removal through the host's store, its
// calls are refused and write nothing; a resumed session writes the record again.
void TestHost::removedPlayersCallsRefused() {
    // One player loses its record through deleteAccount and the other through direct removals in
    // the store; both played first.
    host->runDue();
    const std::string id = games().front().id;
    const std::string word = scoringWords().front();
    const AuthOutcome deleted = host->accounts().createAnonymous();
    const AuthOutcome removed = host->accounts().createAnonymous();
    for (const AuthOutcome* a : {&deleted, &removed})
        QVERIFY(!submit(a->account->uid, word).empty());
    QVERIFY(host->accounts().deleteAccount(deleted.account->uid).ok());
    QVERIFY(host->store().remove("users/" + removed.account->uid).ok());
    QVERIFY(host->store().remove("lastonline/" + removed.account->uid).ok());
    for (const AuthOutcome* a : {&deleted, &removed}) {
        const std::string uid = a->account->uid;
        // Both functions must be refused with FailedPrecondition for both players, and neither
        // call may recreate their records.
        for (const char* function : {"submitWordThree", "optInToPlay"}) {
            const CallResult r = call(
                function, uid,
                function == std::string("optInToPlay")
                    ? std::optional<Value>()
                    : std::optional<Value>(Value(Map{{"purpose", "wordsubmissionupdated"}, {"word", word}})));
            QVERIFY2(r.error && r.error->code == Code::FailedPrecondition, function);
        }
        QVERIFY(doc("lastonline/" + uid).empty());
        QVERIFY(doc("users/" + uid).empty());
    }
    // Resuming the second player's session writes its record again, so its next submission
    // succeeds.
    QVERIFY(host->accounts().resumeSession(removed.sessionToken));
    QVERIFY(!submit(removed.account->uid, word).empty());
}

// Each row is a warmup payload that must succeed without writing anything, both signed in and with
// an empty uid.
void TestHost::warmupsChangeNothing_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<Value>("data");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("game screen") << "submitWordThree" << Value(Map{{"purpose", "warmup-functions"}}) << true;
    QTest::newRow("game clock") << "submitWordThree" << Value(Map{{"purpose", "warmup-latest-games"}})
                                << true;
    QTest::newRow("auto-join") << "updateAutoplay" << Value(Map{{"autoPlayChange", "warmup!"}}) << true;
    QTest::newRow("signed out") << "submitWordThree" << Value(Map{{"purpose", "warmup-functions"}}) << false;
    QTest::newRow("auto-join signed out")
        << "updateAutoplay" << Value(Map{{"autoPlayChange", "warmup!"}}) << false;
}

void TestHost::warmupsChangeNothing() {
    QFETCH(QString, function);
    QFETCH(Value, data);
    QFETCH(bool, signedIn);
    // A game is running, so a join or presence write would show up in the checks below.
    host->runDue();
    const std::string uid = newPlayer();
    const std::string id = games().front().id;
    const Map before = doc("users/" + uid);
    const CallResult r = call(function.toStdString(), signedIn ? uid : std::string(), data);
    QVERIFY(!r.error);
    QCOMPARE(doc("users/" + uid), before);
    // No presence and no round score exist after the call, so the warmup neither joined nor marked
    // anyone.
    QVERIFY(host->store().query(Query{"lastonline", {}, {}, {}}).empty());
    QVERIFY(host->store().query(Query{"games2/" + id + "/roundscores", {}, {}, {}}).empty());
}

// Identity fields in a submission's payload are ignored: the caller is known only from its uid.
void TestHost::identityComesFromAuth() {
    host->runDue();
    const std::string uid = newPlayer();
    const std::string other = newPlayer();
    const Picks p = picks();
    // The username, country and premium keys and the played list are sent, but the presence below
    // still takes its username from the player's record.
    submit(uid, p.scoring,
           Map{{"username", "mallory"},
               {"country", "fr"},
               {"premium", "premium"},
               {"answerarray", List{Value("x")}}});
    QCOMPARE(doc("lastonline/" + uid).at("username"), doc("users/" + uid).at("username"));
    // The other player gets neither presence nor any game documents.
    QVERIFY(doc("lastonline/" + other).empty());
    QVERIFY(host->store().query(Query{"users/" + other + "/games2", {}, {}, {}}).empty());
    // A uid field in the payload is not a key any handler takes.
    QCOMPARE(call("updateAutoplay", uid, Value(Map{{"autoPlayChange", false}, {"uid", other}})).error->code,
             Code::InvalidArgument);
    // The refused call left the other player's autoplay at its default true.
    QCOMPARE(doc("users/" + other).at("autoplay"), Value(true));
}

// Every row is called with an empty uid or one with a slash; each must fail Unauthenticated and
// write no presence.
void TestHost::signedOutCallsRefused_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<Value>("data");
    QTest::addColumn<QString>("uid");
    const Value word = Map{{"purpose", "wordsubmissionupdated"}, {"word", "cat"}};
    QTest::newRow("submit") << "submitWordThree" << word << "";
    QTest::newRow("submit, uid with a slash") << "submitWordThree" << word << "a/b";
    QTest::newRow("join") << "optInToPlay" << Value() << "";
    QTest::newRow("country") << "updateCountry" << Value(Map{{"country", "fr"}, {"countryCode", "fr"}}) << "";
    QTest::newRow("auto-join") << "updateAutoplay" << Value(Map{{"autoPlayChange", true}}) << "";
    QTest::newRow("ad watched") << "updateTimeWatchedAd" << Value(List{}) << "";
    QTest::newRow("username") << "updateUsername" << Value(Map{{"username", "Someone"}}) << "";
    QTest::newRow("sign-up") << "signUp"
                             << Value(Map{{"username", "Someone"}, {"email", "a@b.c"}, {"age", 30}}) << "";
    QTest::newRow("summary") << "statsSummaryManual" << Value(Map{{"userUid", "u1"}}) << "";
    QTest::newRow("personal") << "personalStats" << Value(Map{{"userUid", "u1"}}) << "";
}

// Null data is passed as no payload, so the "join" row calls with nothing at all.
void TestHost::signedOutCallsRefused() {
    QFETCH(QString, function);
    QFETCH(Value, data);
    QFETCH(QString, uid);
    host->runDue();
    const CallResult r = call(function.toStdString(), uid.toStdString(),
                              data.isNull() ? std::nullopt : std::optional<Value>(data));
    QVERIFY(r.error);
    QCOMPARE(r.error->code, Code::Unauthenticated);
    QVERIFY(host->store().query(Query{"lastonline", {}, {}, {}}).empty());
}

// Each row must be refused with InvalidArgument and change nothing.
void TestHost::badPayloadsRefused_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<Value>("data");
    // emplace does not overwrite, so the keys in extra win: word({{"word", ""}}) sends an empty
    // word, and word({{"purpose", "judge"}}) replaces the purpose.
    auto word = [](Map extra) {
        extra.emplace("purpose", "wordsubmissionupdated");
        extra.emplace("word", "cat");
        return Value(extra);
    };
    QTest::newRow("submit: a list") << "submitWordThree" << Value(List{Value("cat")});
    QTest::newRow("submit: no data") << "submitWordThree" << Value();
    QTest::newRow("submit: no word") << "submitWordThree" << Value(Map{{"purpose", "wordsubmissionupdated"}});
    QTest::newRow("submit: empty word") << "submitWordThree" << word({{"word", ""}});
    // 33 letters are refused.
    QTest::newRow("submit: 33 letters") << "submitWordThree" << word({{"word", std::string(33, 'e')}});
    QTest::newRow("submit: word a number") << "submitWordThree" << word({{"word", 7}});
    QTest::newRow("submit: unknown purpose") << "submitWordThree" << word({{"purpose", "judge"}});
    QTest::newRow("submit: marker with a word")
        << "submitWordThree" << word({{"purpose", "warmup-functions"}});
    QTest::newRow("submit: unknown key") << "submitWordThree" << word({{"gameID", "x"}});
    // 5000 entries of 60 letters make 300000 bytes of text, past 256 KiB (262144 bytes).
    QTest::newRow("submit: payload over 256 KiB")
        << "submitWordThree" << word({{"answerarray", strings(5000, std::string(60, 'a'))}});
    QTest::newRow("submit: played not text")
        << "submitWordThree" << word({{"answerarray", List{Value(Map{})}}});
    // One played entry of 65 letters is refused, and so are a 65-letter getTime text and
    // definition word below.
    QTest::newRow("submit: played too long")
        << "submitWordThree" << word({{"answerarray", strings(1, std::string(65, 'a'))}});
    QTest::newRow("submit: entry nested")
        << "submitWordThree" << word({{"answerarrayAll", List{Value(Map{{"word", List{}}})}}});
    QTest::newRow("submit: username huge")
        << "submitWordThree" << word({{"username", std::string(5000, 'a')}});
    QTest::newRow("time: a list") << "getTime" << Value(List{Value("hi")});
    QTest::newRow("time: long text") << "getTime" << Value(Map{{"text", std::string(65, 'h')}});
    QTest::newRow("join: data") << "optInToPlay" << Value(Map{{"gameID", "x"}});
    QTest::newRow("country: unknown")
        << "updateCountry" << Value(Map{{"country", "zz"}, {"countryCode", "zz"}});
    QTest::newRow("country: a name") << "updateCountry"
                                     << Value(Map{{"country", "France"}, {"countryCode", "France"}});
    QTest::newRow("country: no code") << "updateCountry" << Value(Map{{"country", "fr"}});
    QTest::newRow("country: a number")
        << "updateCountry" << Value(Map{{"country", 33}, {"countryCode", "fr"}});
    QTest::newRow("auto-join: other text") << "updateAutoplay" << Value(Map{{"autoPlayChange", "true"}});
    QTest::newRow("auto-join: number") << "updateAutoplay" << Value(Map{{"autoPlayChange", 1}});
    QTest::newRow("auto-join: nothing") << "updateAutoplay" << Value(Map{});
    QTest::newRow("ad watched: data") << "updateTimeWatchedAd" << Value(List{Value(1)});
    QTest::newRow("rename: missing") << "updateUsername" << Value(Map{});
    QTest::newRow("rename: number") << "updateUsername" << Value(Map{{"username", 5}});
    QTest::newRow("rename: too short") << "updateUsername" << Value(Map{{"username", "ab"}});
    QTest::newRow("rename: space") << "updateUsername" << Value(Map{{"username", "two words"}});
    QTest::newRow("check: a list") << "checkUsernameApp" << Value(List{});
    QTest::newRow("random: data") << "getRandomUsername" << Value(List{Value("x")});
    QTest::newRow("sign-up: age text")
        << "signUp" << Value(Map{{"username", "Someone"}, {"email", "a@b.c"}, {"age", "30"}});
    // Age 17 is refused.
    QTest::newRow("sign-up: age 17") << "signUp"
                                     << Value(Map{{"username", "Someone"}, {"email", "a@b.c"}, {"age", 17}});
    QTest::newRow("sign-up: no e-mail") << "signUp" << Value(Map{{"username", "Someone"}, {"age", 30}});
    QTest::newRow("definition: none") << "getDefinition" << Value();
    QTest::newRow("definition: empty") << "getDefinition" << Value(Map{{"word", ""}});
    QTest::newRow("definition: long") << "getDefinition" << Value(Map{{"word", std::string(65, 'a')}});
    QTest::newRow("summary: path") << "statsSummaryManual" << Value(Map{{"userUid", "a/b"}});
    QTest::newRow("personal: missing") << "personalStats" << Value(Map{});
}

void TestHost::badPayloadsRefused() {
    QFETCH(QString, function);
    QFETCH(Value, data);
    // A game is running, so the refused calls could otherwise have joined the player.
    host->runDue();
    const std::string uid = newPlayer();
    const Map before = doc("users/" + uid);
    const CallResult r =
        call(function.toStdString(), uid, data.isNull() ? std::nullopt : std::optional<Value>(data));
    QVERIFY(r.error);
    QCOMPARE(r.error->code, Code::InvalidArgument);
    QCOMPARE(doc("users/" + uid), before);
    // Nothing was written anywhere a refused call might write: the player's record and the
    // presence collection are unchanged.
    QVERIFY(host->store().query(Query{"lastonline", {}, {}, {}}).empty());
}

// ---- players

void TestHost::usernameRules_data() {
    // Valid names run from 3 to 20 characters of letters, digits and the marks _ . -; spaces,
    // slashes, accents and the empty name are not.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("letters and digits") << "Player42" << true;
    QTest::newRow("marks") << "a_b.c-d" << true;
    QTest::newRow("three") << "abc" << true;
    QTest::newRow("twenty") << QString(20, 'x') << true;
    QTest::newRow("two") << "ab" << false;
    QTest::newRow("twenty-one") << QString(21, 'x') << false;
    QTest::newRow("space") << "a b c" << false;
    QTest::newRow("slash") << "a/bc" << false;
    QTest::newRow("accent") << "café" << false;
    QTest::newRow("empty") << "" << false;
}

void TestHost::usernameRules() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // The host's check agrees with validUsername: a valid name is reported available, since a
    // fresh player never holds these names, and an invalid one is reported invalid.
    QCOMPARE(validUsername(name.toStdString()), valid);
    const std::string uid = newPlayer();
    const CallResult check = call("checkUsernameApp", uid, Value(Map{{"username", name.toStdString()}}));
    QCOMPARE(check.data, Value(Map{{"resp", valid ? "available" : "invalid"}}));
}

// Anonymous players get distinct valid names, and a name is held without regard to case.
void TestHost::usernamesUniqueWithoutCase() {
    const std::string a = newPlayer();
    const std::string b = newPlayer();
    const std::string nameA = docs::textOr(doc("users/" + a), "username");
    QVERIFY(validUsername(nameA));
    QVERIFY(nameA != docs::textOr(doc("users/" + b), "username"));

    auto check = [&](const std::string& uid, const std::string& name) {
        return docs::textOr(*call("checkUsernameApp", uid, Value(Map{{"username", name}})).data.map(),
                            "resp");
    };
    const std::string upper = QString::fromStdString(nameA).toUpper().toStdString();
    QCOMPARE(check(b, upper), std::string("taken"));
    // The holder's own name in another case counts as available to the holder itself.
    QCOMPARE(check(a, upper), std::string("available"));
    // A signed-out check still answers, and a held name is taken for it.
    QCOMPARE(check("", nameA), std::string("taken"));

    QCOMPARE(call("updateUsername", b, Value(Map{{"username", upper}})).error->code, Code::AlreadyExists);
    QVERIFY(!call("updateUsername", a, Value(Map{{"username", "Wordsmith"}})).error);
    QCOMPARE(docs::textOr(doc("users/" + a), "username"), std::string("Wordsmith"));
    // Renaming a frees its old name for others.
    QCOMPARE(check(b, nameA), std::string("available"));
    QCOMPARE(check(b, "wordSMITH"), std::string("taken"));
    // A holder may change the case of its own name.
    QVERIFY(!call("updateUsername", a, Value(Map{{"username", "WORDSMITH"}})).error);
    QVERIFY(!call("updateUsername", b, Value(Map{{"username", nameA}})).error);

    // The proposed random name is valid and not held by anyone.
    const CallResult random = call("getRandomUsername", b, Value(List{}));
    const std::string proposed = docs::textOr(*random.data.map(), "username");
    QVERIFY(validUsername(proposed));
    QCOMPARE(check(b, proposed), std::string("available"));
}

// Eight players race for one name in two cases; exactly one rename may win.
void TestHost::concurrentCallersCannotShareAName() {
    std::vector<std::string> uids;
    uids.reserve(8);
    for (int i = 0; i < 8; ++i)
        uids.push_back(newPlayer());
    std::atomic<int> renamed{0}, refused{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < uids.size(); ++i)
        threads.emplace_back([&, i] {
            // Odd threads ask for "Contested" and even ones for "CONTESTED", both the same name
            // once case is folded.
            const std::string name = i % 2 ? "Contested" : "CONTESTED";
            const CallResult r = call("updateUsername", uids[i], Value(Map{{"username", name}}));
            (r.error ? (r.error->code == Code::AlreadyExists ? refused : renamed) : renamed)++;
        });
    for (auto& t : threads)
        t.join();
    QCOMPARE(renamed.load(), 1);
    QCOMPARE(refused.load(), 7);
    int holders = 0;
    for (const std::string& uid : uids)
        holders += usernameKey(docs::textOr(doc("users/" + uid), "username")) == "contested";
    QCOMPARE(holders, 1);
}

// Sign-up needs an e-mail linked to the account and the same address in the payload.
void TestHost::signUpNeedsTheLinkedEmail() {
    const std::string uid = newPlayer();
    const Value payload = Map{{"username", "NewName"}, {"email", "Player@Example.com"}, {"age", 30}};
    // Refused before any e-mail is linked.
    QCOMPARE(call("signUp", uid, payload).error->code, Code::PermissionDenied);
    QVERIFY(host->accounts().linkEmail(uid, "player@example.com", "a long enough password").ok());
    QCOMPARE(
        call("signUp", uid, Value(Map{{"username", "NewName"}, {"email", "other@example.com"}, {"age", 30}}))
            .error->code,
        Code::PermissionDenied);
    QVERIFY(!call("signUp", uid, payload).error);
    const Map record = doc("users/" + uid);
    QCOMPARE(record.at("username"), Value("NewName"));
    QCOMPARE(record.at("age"), Value(30));
    // The e-mail is not copied into the player's record.
    QVERIFY(!record.count("email"));
}

// Covers the player record a new account gets, everything a deleted account takes with it, and a
// record restored on resume.
void TestHost::playerDocumentsFollowTheAccount() {
    host->runDue();
    const std::string uid = newPlayer();
    Map record = doc("users/" + uid);
    QVERIFY(docs::timestampAt(record, "datecreated"));
    // datecreated is the clock's time at creation; it and the generated username are removed
    // before the remaining fields are compared.
    QCOMPARE(*docs::timestampAt(record, "datecreated"), toTimestamp(clock->now()));
    record.erase("datecreated");
    const std::string name = docs::textOr(record, "username");
    record.erase("username");
    QCOMPARE(record, (Map{{"uid", uid},
                          {"country", "Pending"},
                          {"countrycode", ""},
                          {"autoplay", true},
                          {"rating", 0.0},
                          {"rank", 0},
                          {"gamesplayed", 0},
                          {"uniquewords", 0}}));
    // rating is stored as a real, 0.0, not the whole number 0.
    QVERIFY(doc("users/" + uid).at("rating").real());

    // A second player keeps its documents and leaderboard row, to show the deletion touches only
    // the deleted player.
    const std::string keep = newPlayer();
    for (const std::string& player : {uid, keep})
        submit(player, picks().scoring);
    // These documents are set by hand so their removal on deletion can be checked.
    host->store().set("users/" + uid + "/statssummary/statssummary", Map{{"rating", 0.5}});
    host->store().set("newleaderboardusers/" + uid + "/games/g1", Map{{"newuser", true}});
    host->store().set("users/" + uid + "/resultshistory/state", Map{{"games", 1}});
    const std::string board = "newleaderboardarray/leaderboardarray/leaderboardarray/current";
    host->store().set(board, Map{{"month", "2026-12"},
                                 {"leaderboardArray", List{Map{{"uid", uid}, {"topNRating", 0.9}},
                                                           Map{{"uid", keep}, {"topNRating", 0.5}}}}});
    QVERIFY(host->accounts().deleteAccount(uid).ok());
    // The deleted player leaves the monthly leaderboard; the others keep their rows and the month.
    QCOMPARE(doc(board), (Map{{"month", "2026-12"},
                              {"leaderboardArray", List{Map{{"uid", keep}, {"topNRating", 0.5}}}}}));
    // Every document listed here must be gone, the username's reservation under usernames
    // included.
    for (const std::string& path :
         {"users/" + uid, "lastonline/" + uid, "usernames/" + usernameKey(name),
          "users/" + uid + "/statssummary/statssummary", "newleaderboardusers/" + uid + "/games/g1",
          "users/" + uid + "/resultshistory/state"})
        QVERIFY2(doc(path).empty(), path.c_str());
    QVERIFY(host->store().query(Query{"users/" + uid + "/games2", {}, {}, {}}).empty());
    QVERIFY(host->store()
                .query(Query{"users/" + uid + "/games2/" + games().front().id + "/words", {}, {}, {}})
                .empty());
    // The player that was kept still has its record and presence.
    QVERIFY(!doc("users/" + keep).empty() && !doc("lastonline/" + keep).empty());

    // A player document that went missing comes back when its account's session resumes.
    const AuthOutcome other = host->accounts().createAnonymous();
    // Only the record is removed here; the account itself remains.
    QVERIFY(host->store().remove("users/" + other.account->uid).ok());
    QVERIFY(host->accounts().resumeSession(other.sessionToken));
    QCOMPARE(docs::textOr(doc("users/" + other.account->uid), "uid"), other.account->uid);
}

// Both settings write into the player's record; the ad time is the clock's time at the call.
void TestHost::settings() {
    const std::string uid = newPlayer();
    QVERIFY(!call("updateAutoplay", uid, Value(Map{{"autoPlayChange", false}})).error);
    QCOMPARE(doc("users/" + uid).at("autoplay"), Value(false));
    clock->advance(5s);
    QVERIFY(!call("updateTimeWatchedAd", uid, Value(List{})).error);
    QCOMPARE(*docs::timestampAt(doc("users/" + uid), "timeWatchedAd"), toTimestamp(clock->now()));
    // An account whose record is gone gets no half-written record back.
    host->store().remove("users/" + uid);
    // With the record gone, the call fails NotFound and leaves no partial record behind.
    QCOMPARE(call("updateTimeWatchedAd", uid, Value(List{})).error->code, Code::NotFound);
    QVERIFY(doc("users/" + uid).empty());
}

// Codes are stored in lower case; the 1k flag needs 1000 games played and the 5k flag more than
// 4999.
void TestHost::countryFlags_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("gamesPlayed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a country") << "fr" << 0 << "fr";
    QTest::newRow("upper case") << "DE" << 0 << "de";
    QTest::newRow("1k locked") << "1k" << 999 << "";
    QTest::newRow("1k unlocked") << "1k" << 1000 << "1k";
    QTest::newRow("5k locked") << "5k" << 4999 << "";
}

void TestHost::countryFlags() {
    QFETCH(QString, code);
    QFETCH(int, gamesPlayed);
    QFETCH(QString, stored);
    const std::string uid = newPlayer();
    // gamesplayed is merged into the record so the flag rules see that many games.
    host->store().merge("users/" + uid, Map{{"gamesplayed", gamesPlayed}});
    const CallResult r =
        call("updateCountry", uid,
             Value(Map{{"country", code.toStdString()}, {"countryCode", code.toStdString()}}));
    const Map record = doc("users/" + uid);
    // A refused flag keeps the country at its initial "Pending".
    if (stored.isEmpty()) {
        QCOMPARE(r.error->code, Code::PermissionDenied);
        QCOMPARE(record.at("country"), Value("Pending"));
    } else {
        QVERIFY(!r.error);
        QCOMPARE(record.at("country"), Value(stored.toStdString()));
        QCOMPARE(record.at("countrycode"), Value(stored.toStdString()));
    }
}

// Plurals, -ches plurals and irregular forms resolve to the definition of the base word; an
// unknown word or a non-word gets NotFound.
void TestHost::timeAndDefinitions_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("definition");
    QTest::newRow("first sense") << "dog"
                                 << "a friendly animal that barks; \"the dog waited by the door\"";
    QTest::newRow("upper case") << "Box"
                                << "a rigid container with a lid";
    QTest::newRow("plural") << "dogs"
                            << "a friendly animal that barks; \"the dog waited by the door\"";
    QTest::newRow("plural in -ches") << "churches"
                                     << "a building for worship";
    QTest::newRow("noun exception") << "mice"
                                    << "a small animal with a long tail";
    QTest::newRow("verb exception") << "ran"
                                    << "move fast on foot";
    QTest::newRow("verb form") << "runs"
                               << "move fast on foot";
    QTest::newRow("unknown") << "zebra"
                             << "";
    QTest::newRow("not a word") << "d0g"
                                << "";
}

void TestHost::timeAndDefinitions() {
    QFETCH(QString, word);
    QFETCH(QString, definition);
    // getTime formats the clock's time with milliseconds; both getTime and getDefinition run
    // signed out here.
    clock->set(TimePoint(std::chrono::milliseconds(1741772700123)));
    QCOMPARE(call("getTime", "", Value(Map{{"text", "hi"}})).data,
             Value(Map{{"time3", "2025-03-12T09:45:00.123Z"}}));
    const CallResult r = call("getDefinition", "", Value(Map{{"word", word.toStdString()}}));
    if (definition.isEmpty()) {
        QCOMPARE(r.error->code, Code::NotFound);
    } else {
        QVERIFY(!r.error);
        QCOMPARE(r.data, Value(definition.toStdString()));
    }
}

// Stats for a uid without a record fail NotFound; for an existing player both documents are
// written.
void TestHost::statisticsRecompute() {
    const std::string uid = newPlayer();
    QCOMPARE(call("statsSummaryManual", uid, Value(Map{{"userUid", "nobody"}})).error->code, Code::NotFound);
    QVERIFY(!call("statsSummaryManual", uid, Value(Map{{"userUid", uid}})).error);
    QVERIFY(!call("personalStats", uid, Value(Map{{"userUid", uid}})).error);
    QVERIFY(!doc("users/" + uid + "/statssummary/statssummary").empty());
    // Asked again with nothing changed since, neither writes: the stored documents stay as they were.
    const auto summary = host->store().read("users/" + uid + "/statssummary/statssummary");
    // The personal stats document must exist after the first round, so it can be compared below.
    const auto personal = host->store().read("users/" + uid + "/advancedstats/personalstats");
    QVERIFY(personal);
    // Three more rounds of both calls must leave both documents exactly as they were read.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!call("statsSummaryManual", uid, Value(Map{{"userUid", uid}})).error);
        QVERIFY(!call("personalStats", uid, Value(Map{{"userUid", uid}})).error);
    }
    QCOMPARE(host->store().read("users/" + uid + "/statssummary/statssummary"), summary);
    QCOMPARE(host->store().read("users/" + uid + "/advancedstats/personalstats"), personal);
}

// The first host's scope ends before the second starts, so the store is closed and reopened on the
// same directory.
void TestHost::dataDirectorySeededAndKept() {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString();
    std::string error;
    std::string uid, id;
    {
        auto first = Host::start(testOptions(path), *clock, &error);
        QVERIFY2(first, error.c_str());
        // A new data directory is seeded with the ads document and one active announcement with a
        // title, content and subtitle.
        QCOMPARE(*first->store().get("ads/showads"),
                 (Map{{"showads", true}, {"numgames", 15}, {"seconds", 7200}}));
        const auto announcements = first->store().query(Query{"announcements", {{"active", true}}, {}, {}});
        QCOMPARE(announcements.size(), size_t(1));
        for (const char* key : {"title", "content", "subtitle"})
            QVERIFY(!docs::textOr(announcements.front().data, key).empty());
        first->runDue();
        uid = first->accounts().createAnonymous().account->uid;
        id = first->store().query(Query{"games2", {}, {}, {}}).front().id;
        // Edited here so the next start can show that seeding does not overwrite an existing
        // document.
        first->store().set("ads/showads", Map{{"showads", false}});
    }
    // The game was left without results; the next run writes them when they are due.
    clock->advance(100s);
    // 100 seconds on is past the 87-second results time of the game the first host left.
    auto second = Host::start(testOptions(path), *clock, &error);
    QVERIFY2(second, error.c_str());
    // The edited ads document is kept, and the announcement was not seeded a second time.
    QCOMPARE(*second->store().get("ads/showads"), (Map{{"showads", false}}));
    QCOMPARE(second->store().query(Query{"announcements", {}, {}, {}}).size(), size_t(1));
    QVERIFY(second->store().get("users/" + uid));
    // Both the player record and the account survive the restart.
    QVERIFY(second->accounts().account(uid));
    second->runDue();
    // runDue on the new host writes the earlier game's results.
    QVERIFY(docs::find(*second->store().get("games2/" + id), "allranks"));
}

QTEST_APPLESS_MAIN(TestHost)
#include "tst_host.moc"
