/*
 * Checks what ResultsWriter writes when a game ends. A World plays games on a store: every enabled
 * letter is worth 1 point, words are stored as submissions leave them, and finish() hands the game
 * to writeResults at 87 s. The tests read back the results, analysis, rating, statistics,
 * recent-games and leaderboard documents. They compare them with hand-worked values, golden JSON
 * files or whole snapshots of a reference store. ScriptedStore sits between the writer and an
 * in-memory store; it can fail every commit from a chosen one or change the store just before a
 * commit, which drives the crash, rerun and deletion cases.
 */
#include "backend/base/Parallel.h"
#include "backend/game/Board.h"
#include "backend/results/Results.h"
#include "backend/results/ResultsHistory.h"
#include "backend/store/Store.h"
#include "docmodel/Json.h"

#include <QTest>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

using namespace backend;
using docs::List;
using docs::Map;
using docs::Timestamp;
using docs::Value;
using namespace std::chrono_literals;

namespace {

// Every letter is worth 1 point, so a word's value is its length.
const std::vector<std::string> kWords = {
    "at",    "ate",    "eat",     "tea",       "cat",      "cats",  "scat",   "coat",    "coats",    "taco",
    "tacos", "toast",  "toasts",  "toaster",   "toasters", "stoat", "stoats", "coaster", "coasters", "state",
    "taste", "estate", "estates", "statement", "seat",     "east",  "jazz",   "quiz",    "tax",      "vex",
};

const TimePoint kMarch15 = TimePoint(std::chrono::seconds(1710504000)); // 2024-03-15 12:00:00 UTC
// The month's leaderboard collection. The tests expect exactly one document in it, whose players
// are listed under leaderboardArray.
const std::string kLeaderboard = "newleaderboardarray/leaderboardarray/leaderboardarray";

// Converts a time point to microseconds since the epoch, the unit in which stored dates are
// compared. For example, stamp(kMarch15 + 87s) is kMarch15's count plus 87,000,000.
Timestamp stamp(TimePoint t) {
    return Timestamp{std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()};
}

// Starts every letter at 1 point, then disables the given ones at 0 points. Each character must be
// an upper-case letter, because c - 'A' is the index; "JQVXZ" turns off J, Q, V, X and Z.
Letters lettersWithout(std::string_view disabled) {
    Letters letters;
    for (LetterStatus& l : letters)
        l = LetterStatus{LetterStatus::Kind::Points, 1};
    for (char c : disabled)
        letters[size_t(c - 'A')] = LetterStatus{LetterStatus::Kind::Disabled, 0};
    return letters;
}

// Keyed by the letter 'A' + index. A disabled letter becomes the text "disabled" and any other
// letter its points as an integer, which is the form kept under allletters in a game and in the
// personal statistics.
Map storedLetters(const Letters& letters) {
    Map out;
    for (size_t i = 0; i < letters.size(); ++i)
        out[std::string(1, char('A' + i))] = letters[i].kind == LetterStatus::Kind::Disabled
                                                 ? Value("disabled")
                                                 : Value(int64_t(letters[i].points));
    return out;
}

// Forwards to a store; from the chosen commit on, commits fail as a crash between two steps would,
// and a hook can change the store just before a commit, as another thread could.
class ScriptedStore final : public Store {
public:
    // The inner store is only referenced, so it must outlive this wrapper. Reads and listeners
    // pass straight through, and only commits are counted.
    explicit ScriptedStore(Store& inner) : inner_(inner) {}
    // 0: none fails.
    void failFromCommit(int n) { failFrom_ = n, commits_ = 0; }
    // Stops the failures without resetting the count, so a later run's commits go through to the
    // inner store.
    void heal() { failFrom_ = 0; }
    // Resets the count, so the hook's argument is 1 at the next commit.
    void beforeCommit(std::function<void(int commit)> hook) { hook_ = std::move(hook), commits_ = 0; }

    std::optional<Map> get(const std::string& path, Status* status) const override {
        return inner_.get(path, status);
    }
    std::vector<Document> query(const Query& q, Status* status) const override {
        return inner_.query(q, status);
    }
    // The count rises and the hook runs before the failure check, so a hook sees failing commits
    // too. With failFromCommit(3), commits 1 and 2 reach the inner store. Commit 3 and each later
    // one return "crashed" without writing, as if the process had died there.
    Status commit(const std::vector<Write>& writes) override {
        ++commits_;
        if (hook_)
            hook_(commits_);
        if (failFrom_ > 0 && commits_ >= failFrom_)
            return {"crashed"};
        return inner_.commit(writes);
    }
    ListenerId listenDocument(const std::string& path, DocumentListener l, Status* status) override {
        return inner_.listenDocument(path, std::move(l), status);
    }
    ListenerId listenQuery(const Query& q, QueryListener l, Status* status) override {
        return inner_.listenQuery(q, std::move(l), status);
    }
    void removeListener(ListenerId id) override { inner_.removeListener(id); }

private:
    Store& inner_;
    int failFrom_ = 0;
    int commits_ = 0;
    std::function<void(int)> hook_;
};

// The board is owned here and finished() passes it on as a raw pointer, so a Game must outlive the
// writeResults call that uses it.
struct Game {
    std::string id;
    TimePoint start;
    Letters letters;
    std::unique_ptr<BoardAnalysis> board;
    [[nodiscard]] FinishedGame finished() const { return {id, start, storedLetters(letters), board.get()}; }
};

// Players, games and stored words as the word submissions leave them.
class World {
public:
    explicit World(Store& store) : store(store), writer(store) {}

    // As the host does 87 s after the game's start.
    std::optional<WrittenResults> finish(const Game& g) {
        // writeResults gets the game's start plus 87 s as the time of writing. The returned counts
        // are empty when a commit failed, as rerunAfterCrash checks.
        return writer.writeResults(g.finished(), g.start + 87s);
    }

    void addUser(const std::string& uid, const std::string& username, const std::string& country = "us") {
        store.set("users/" + uid,
                  Map{{"uid", uid}, {"username", username}, {"country", country}, {"autoplay", true}});
    }

    // Games are held by unique_ptr, so the returned reference stays valid while later games are
    // added to the vector. The games2 document gets only id, date and letters here; allranks
    // appears once the results are written.
    Game& startGame(const std::string& id, TimePoint start, std::string_view disabled = "JQVXZ") {
        auto g = std::make_unique<Game>();
        g->id = id;
        g->start = start;
        g->letters = lettersWithout(disabled);
        g->board = std::make_unique<BoardAnalysis>(g->letters, kWords);
        store.set("games2/" + id,
                  Map{{"gameID", id}, {"date", stamp(start)}, {"allletters", storedLetters(g->letters)}});
        games.push_back(std::move(g));
        return *games.back();
    }

    // Only opts the player in. A player with this mark and no stored word, like eve, gets no
    // documents of their own from the results.
    void join(const Game& g, const std::string& uid) {
        store.set("games2/" + g.id + "/roundscores/" + uid, Map{{"optIn", true}});
    }

    // The board decides the word's value and rank. A word the board rejects fails the test here
    // instead of being stored.
    void play(const Game& g, const std::string& uid, const std::string& word, int secondsIn) {
        auto judged = g.board->judge(word);
        QVERIFY2(judged.has_value(), word.c_str());
        storeWord(g, uid, word, judged->value, judged->rank, g.board->totalPossibleWords(), secondsIn);
    }

    // A stored word with a chosen rank, for games whose percents the test sets directly.
    void storeWord(const Game& g, const std::string& uid, const std::string& word, int64_t value,
                   int64_t rank, int64_t total, int secondsIn) {
        // Joins the game first, so every stored word belongs to an opted-in player. The word's
        // time is the game's start plus secondsIn.
        join(g, uid);
        store.set("users/" + uid + "/games2/" + g.id + "/words/" + word,
                  Map{{"word", word},
                      {"totalvalue", value},
                      {"yourWordRank", rank},
                      {"totalPossibleWords", total},
                      {"time", stamp(g.start + std::chrono::seconds(secondsIn))}});
    }

    Store& store;
    ResultsWriter writer;
    std::vector<std::unique_ptr<Game>> games;
};

// ann plays two words, bob three, cid five; ann and bob share the best score. dan's account was
// deleted during the game and eve joined without a word.
Game& playFirstGame(World& w) {
    for (const char* uid : {"ann", "bob", "cid", "eve"})
        w.addUser(uid, std::string(uid) + "_name", uid == std::string("bob") ? "fr" : "us");
    Game& g = w.startGame("g1", kMarch15);
    w.play(g, "ann", "statement", 10);
    w.play(g, "ann", "toasters", 20);
    w.play(g, "bob", "coasters", 5);
    w.play(g, "bob", "estates", 6);
    w.play(g, "bob", "at", 7);
    w.play(g, "cid", "toast", 1);
    w.play(g, "cid", "stoat", 2);
    w.play(g, "cid", "cat", 3);
    w.play(g, "cid", "tea", 4);
    w.play(g, "cid", "at", 5);
    // dan has stored words but no users/dan document, as after a deletion. eve has only her join.
    w.play(g, "dan", "coaster", 8);
    w.join(g, "eve");
    return g;
}

// Two minutes later, on a board without C: cid plays one new word and two played before.
Game& playSecondGame(World& w) {
    // C is disabled as well, so cat, coasters and the other words with C are not possible on this
    // board.
    Game& g = w.startGame("g2", kMarch15 + 120s, "JQVXZC");
    w.play(g, "cid", "taste", 1);
    w.play(g, "cid", "tea", 2);
    w.play(g, "cid", "at", 3);
    w.play(g, "bob", "statement", 4);
    w.play(g, "bob", "toasters", 5);
    w.play(g, "bob", "at", 6);
    return g;
}

// An in-memory store in which the first one or two games above were played and their results written.
struct Played {
    // store is declared before world, so the World is built on a store that already exists. The
    // constructor body then plays and finishes the games in order.
    explicit Played(int games) {
        first = &playFirstGame(world);
        world.finish(*first);
        if (games > 1) {
            second = &playSecondGame(world);
            world.finish(*second);
        }
    }
    std::unique_ptr<Store> store = Store::inMemory();
    World world{*store};
    Game* first = nullptr;
    Game* second = nullptr;
};

// A missing document is logged and read as an empty map. A later comparison then fails with a
// message instead of the test dereferencing nothing.
Map doc(const Store& store, const std::string& path) {
    auto d = store.get(path);
    if (!d)
        qWarning("missing document %s", path.c_str());
    return d.value_or(Map{});
}

// Returns the first map in the list whose text under key equals value, or nullptr when none
// matches.
const Map* entryOf(const List& list, std::string_view key, std::string_view value) {
    for (const Value& v : list) {
        if (v.map() && docs::textOr(*v.map(), key) == value)
            return v.map();
    }
    return nullptr;
}

// The players and their words that a results document lists.
WrittenResults countedIn(const Map& results) {
    WrittenResults counted;
    if (const List* ranks = docs::listAt(results, "allranks")) {
        counted.players = ranks->size();
        for (const Value& row : *ranks)
            counted.words += docs::listAt(*row.map(), "answerArray")->size();
    }
    return counted;
}

// With no key, each item is read as text, and a non-text item gives "". With a key, each item must
// be a map, and its text field under that key is taken.
std::vector<std::string> textsAt(const List& list, std::string_view key = {}) {
    std::vector<std::string> out;
    for (const Value& v : list)
        out.push_back(key.empty() ? (v.text() ? *v.text() : "") : docs::textOr(*v.map(), key));
    return out;
}

// Returns -1.0 with a warning when the field is absent or not a real. An integer stored in place
// of a real therefore fails every near() check, which is how the tests prove that zero ratings
// stay reals.
double realAt(const Map& m, std::string_view key) {
    const Value* v = docs::find(m, key);
    if (!v || !v->real()) {
        qWarning("\"%s\" is not a real", std::string(key).c_str());
        return -1.0;
    }
    return *v->real();
}

// Differences below 1e-12 count as equal, which leaves room for the rounding of averages like
// (first + second) / 2.
bool near(double a, double b) {
    return std::abs(a - b) < 1e-12;
}

// The newest recent-games document, as the history screens find it.
Map newestRecentGames(const Store& store, const std::string& uid) {
    auto newest = store.query(Query{"users/" + uid + "/games", {}, std::string("date"), size_t(1)});
    if (newest.empty())
        qWarning("no recent games of %s", uid.c_str());
    return newest.empty() ? Map{} : *newest.front().data;
}

// A season of `games` games two hours apart (so it spans months), each played by "pat" with three
// to five words of a small vocabulary, and by "quin" in every third game.
void playSeason(World& w, int games) {
    static const std::vector<std::string> vocabulary = {"at",    "tea",   "cat",    "toast",
                                                        "stoat", "state", "taste",  "seat",
                                                        "east",  "coast", "estate", "statement"};
    w.addUser("pat", "pat_name");
    w.addUser("quin", "quin_name", "fr");
    for (int n = 0; n < games; ++n) {
        Game& g = w.startGame("s" + std::to_string(1000 + n), kMarch15 + std::chrono::hours(2 * n));
        auto playWords = [&](const std::string& uid, int count, int offset) {
            for (int k = 0; k < count; ++k) {
                const size_t i = size_t(n * 7 + k * 5 + offset) % vocabulary.size();
                w.storeWord(g, uid, vocabulary[i], int64_t(i % 6 + 1), int64_t((n * 13 + k * 29) % 100 + 1),
                            100, k + 1);
            }
        };
        playWords("pat", 3 + n % 3, 0);
        if (n % 3 == 0)
            playWords("quin", 2 + n % 2, 3);
        FinishedGame finished = g.finished();
        finished.board = nullptr; // the analysis is covered elsewhere
        w.writer.writeResults(finished, g.start + 87s);
    }
}

// Indented JSON with each object or list of plain values on one line, so golden files stay short.
std::string pretty(const nlohmann::json& j, int indent) {
    auto plain = [](const nlohmann::json& v) {
        return v.is_primitive() || (v.is_object() && v.contains("$ts"));
    };
    if (!j.is_structured() || j.empty() || std::all_of(j.begin(), j.end(), plain))
        return j.dump();
    const std::string pad(size_t(indent + 2), ' ');
    std::string out = j.is_object() ? "{\n" : "[\n";
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it != j.begin())
            out += ",\n";
        out += pad;
        if (j.is_object())
            out += nlohmann::json(it.key()).dump() + ": ";
        out += pretty(*it, indent + 2);
    }
    return out + "\n" + std::string(size_t(indent), ' ') + (j.is_object() ? "}" : "]");
}

// Goes through docs::toJson, so the golden text is in the encoding that docs::fromJson reads back.
// The result ends with a newline.
std::string pretty(const Map& m) {
    return pretty(nlohmann::json::parse(docs::toJson(Value(m))), 0) + "\n";
}

// Compares a document with its golden file; LEXARO_UPDATE_GOLDEN=1 rewrites the file instead.
void compareGolden(const Map& actual, const std::string& name) {
    const std::string path = std::string(RESULTS_DATA_DIR) + "/" + name;
    if (qEnvironmentVariableIsSet("LEXARO_UPDATE_GOLDEN")) {
        std::ofstream(path) << pretty(actual);
        return;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto expected = docs::fromJson(text.str());
    QVERIFY2(expected.has_value(), ("unreadable golden file " + path).c_str());
    QVERIFY2(*expected == Value(actual), (name + " differs; actual:\n" + pretty(actual)).c_str());
}

// Every document a game's results can touch, by path.
std::map<std::string, Map> snapshot(const Store& store, const std::vector<std::string>& uids = {
                                                            "ann", "bob", "cid", "dan", "eve"}) {
    // The default players are those of the first game, dan and eve included, so a document written
    // for a skipped player shows up as unexpected. Each collection is queried whole, with no
    // filter, order or limit.
    std::map<std::string, Map> all;
    auto collect = [&](const std::string& collection) {
        for (const Document& d : store.query(Query{collection, {}, {}, {}}))
            all[d.path] = d.data;
    };
    for (const std::string& u : uids) {
        if (auto user = store.get("users/" + u))
            all["users/" + u] = *user;
        for (const char* c :
             {"analysis", "games", "statssummary", "advancedstats", "wordarrayunique", "resultshistory"})
            collect("users/" + u + "/" + c);
        collect("newleaderboardusers/" + u + "/games");
        collect("newleaderboardusers/" + u + "/leaderboardarray");
    }
    collect("games2");
    collect("testRatingDelta");
    collect(kLeaderboard);
    return all;
}

// Checks both ways: every expected path must exist with equal data, and any actual path missing
// from the expected map fails as unexpected.
void compareSnapshots(const std::map<std::string, Map>& actual, const std::map<std::string, Map>& expected) {
    for (const auto& [path, data] : expected) {
        auto it = actual.find(path);
        QVERIFY2(it != actual.end(), ("missing " + path).c_str());
        QVERIFY2(it->second == data,
                 (path + " differs:\n" + pretty(it->second) + "expected:\n" + pretty(data)).c_str());
    }
    for (const auto& entry : actual)
        QVERIFY2(expected.count(entry.first), ("unexpected " + entry.first).c_str());
}

} // namespace

class TestResults : public QObject {
    Q_OBJECT
private slots:
    void resultsOrderAndSharedPlaces();
    void ratingOutcomes_data();
    void ratingOutcomes();
    void analysisLists();
    void statisticsDocuments();
    void everyDocumentBeforeResults();
    void playersWithoutWordsOrAccountAreSkipped();
    void accountDeletedWhileWriting_data();
    void accountDeletedWhileWriting();
    void gameWithoutPlayersWritesOnlyResults();
    void laterGameBuildsOnHistory();
    void ratingOverManyGames();
    void monthlyLeaderboard();
    void rerunAfterCrash_data();
    void rerunAfterCrash();
    void recomputeMatchesWrittenStatistics();
    void recomputeIgnoresOtherIds_data();
    void recomputeIgnoresOtherIds();
    void historyKeepsTheLastHundredGames();
    void runningTotalsAgreeWithRecount();
    void historyDocumentForms();
    void spreadWorkWritesTheSame();
};

// The expected scores fit a sum of each player's three best words. ann gets 9 + 8 = 17 from two
// words, bob 8 + 7 + 2 = 17, and cid 5 + 5 + 3 = 13 from five words. ann and bob share place 1, so
// cid's place is 3, not 2.
void TestResults::resultsOrderAndSharedPlaces() {
    Played played(1);
    Store* store = played.store.get();

    Map results = doc(*store, "games2/g1");
    const List* allranks = docs::listAt(results, "allranks");
    QVERIFY(allranks);
    QCOMPARE(textsAt(*allranks, "uid"), (std::vector<std::string>{"ann", "bob", "cid"}));
    std::vector<int64_t> places;
    for (const Value& e : *allranks)
        places.push_back(docs::integerOr(*e.map(), "rank"));
    QCOMPARE(places, (std::vector<int64_t>{1, 1, 3}));
    compareGolden(results, "results-g1.json");

    // The record itself holds the same document, however its parts were encoded.
    std::optional<Value> record;
    std::string error;
    // Reads the raw stored record of games2/g1 from a store snapshot and decodes it. Returning
    // true keeps the walk going over every key.
    QVERIFY(store->snapshot()->forEach(
        [&](std::string_view key, std::string_view value) {
            if (key == "games2/g1")
                record = docs::fromJson(value);
            return true;
        },
        &error));
    QVERIFY(record && record->map());
    QCOMPARE(*record->map(), results);
}

// The delta of a first rated game is 1 minus the mean of the three best percents, divided by 100.
// bob's is 1 - 124 / 300, about 0.587, and cid's is 1 - 163 / 300, about 0.457. ann, with fewer
// than three words, gets 0.
void TestResults::ratingOutcomes_data() {
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("playedThree");
    QTest::addColumn<double>("delta");
    // Percents: coasters 8, estates 16, at 100; toast and stoat 39, cat 85.
    QTest::newRow("two words: must play three words") << "ann" << false << 0.0;
    QTest::newRow("three words") << "bob" << true << 1.0 - (8 + 16 + 100) / 300.0;
    QTest::newRow("five words, the best three count") << "cid" << true << 1.0 - (39 + 39 + 85) / 300.0;
}

// On a first game, previousrating is 0 and topNRating equals the delta. didPlayThreeWords is read
// with the opposite of the expectation as its default, so a missing field fails instead of
// passing.
void TestResults::ratingOutcomes() {
    QFETCH(QString, uid);
    QFETCH(bool, playedThree);
    QFETCH(double, delta);
    const std::string u = uid.toStdString();
    Played played(1);
    Store* store = played.store.get();
    const Game& g = *played.first;

    Map outcome = doc(*store, "newleaderboardusers/" + u + "/games/g1");
    QCOMPARE(docs::find(outcome, "newuser") != nullptr, playedThree);
    if (playedThree)
        QCOMPARE(docs::boolOr(outcome, "newuser", false), true);
    const Map* ratingObject = docs::mapAt(outcome, "ratingobj");
    QVERIFY(ratingObject);
    QCOMPARE(docs::timestampAt(*ratingObject, "date"), std::optional<Timestamp>(stamp(g.start)));
    QVERIFY(near(realAt(*ratingObject, "previousrating"), 0.0));
    QVERIFY(near(realAt(*ratingObject, "ratingdelta"), delta));
    QVERIFY(near(realAt(*ratingObject, "topNRating"), delta));
    QCOMPARE(docs::textOr(*ratingObject, "uid"), u);

    const Map ratingChanges = doc(*store, "testRatingDelta/g1");
    const List* changes = docs::listAt(ratingChanges, "allPlayersRatingChanges");
    QVERIFY(changes);
    QCOMPARE(textsAt(*changes, "uid"), (std::vector<std::string>{"ann", "bob", "cid"}));
    const Map* change = entryOf(*changes, "uid", u);
    QVERIFY(near(realAt(*change, "ratingDelta"), delta));
    QCOMPARE(docs::boolOr(*change, "didPlayThreeWords", !playedThree), playedThree);
    QCOMPARE(docs::boolOr(*change, "newUser", false), true);
    QCOMPARE(docs::textOr(*change, "gameid"), std::string("g1"));

    // Only rated games join the rating history.
    auto history = store->query(Query{"newleaderboardusers/" + u + "/leaderboardarray", {}, {}, {}});
    QCOMPARE(history.size(), size_t(playedThree ? 1 : 0));
}

// kWords has 30 words, and jazz, quiz, tax and vex each use a disabled letter, which leaves 26
// possible words.
void TestResults::analysisLists() {
    Played played(1);
    Store* store = played.store.get();

    Map analysis = doc(*store, "users/cid/analysis/g1");
    const List* top = docs::listAt(analysis, "topHundredWords");
    QVERIFY(top);
    QCOMPARE(top->size(), size_t(26)); // every possible word: fewer than a hundred
    compareGolden(analysis, "analysis-cid-g1.json");
}

void TestResults::statisticsDocuments() {
    Played played(1);
    Store* store = played.store.get();
    const Game& g = *played.first;

    const double cidRating = 1.0 - (39 + 39 + 85) / 300.0;
    // cid's rating is its single delta, 1 - 163 / 300, on both the user document and the summary.
    // Its five distinct words make uniquewords 5.
    for (const std::string path : {"users/cid", "users/cid/statssummary/statssummary"}) {
        Map m = doc(*store, path);
        QVERIFY2(near(realAt(m, "rating"), cidRating), path.c_str());
        QCOMPARE(docs::integerOr(m, "rank", -1), int64_t(0)); // new players are not on the leaderboard
        QCOMPARE(docs::integerOr(m, "gamesplayed"), int64_t(1));
        QCOMPARE(docs::integerOr(m, "uniquewords"), int64_t(5));
    }
    QCOMPARE(docs::textOr(doc(*store, "users/cid"), "username"),
             std::string("cid_name"));                              // merged, not replaced
    QVERIFY(near(realAt(doc(*store, "users/ann"), "rating"), 0.0)); // unrated: stays, as a real

    Map personal = doc(*store, "users/cid/advancedstats/personalstats");
    // toast and stoat are both worth 5, and the expected top word is toast, played at 1 s, before
    // stoat at 2 s. With every word played once, the frequency list comes out in alphabetical
    // order.
    QCOMPARE(*docs::mapAt(personal, "topWord"), (Map{{"word", "toast"}, {"points", int64_t(5)}}));
    QCOMPARE(*docs::mapAt(personal, "allletters"), storedLetters(g.letters));
    QCOMPARE(textsAt(*docs::listAt(personal, "wordfrequencyarray"), "word"),
             (std::vector<std::string>{"at", "cat", "stoat", "tea", "toast"}));
    QCOMPARE(textsAt(*docs::listAt(doc(*store, "users/cid/wordarrayunique/1"), "words")),
             (std::vector<std::string>{"at", "cat", "stoat", "tea", "toast"}));

    Map recent = newestRecentGames(*store, "cid");
    QCOMPARE(docs::timestampAt(recent, "date"), std::optional<Timestamp>(stamp(g.start)));
    const List* games = docs::listAt(recent, "games");
    QCOMPARE(games->size(), size_t(1));
    const Map& entry = *games->front().map();
    QCOMPARE(docs::textOr(entry, "highestword"), std::string("toast"));
    QCOMPARE(docs::integerOr(entry, "highestwordvalue"), int64_t(5));
    QCOMPARE(docs::integerOr(entry, "rank"), int64_t(3));
    // The score of 13 is toast 5 + stoat 5 + one 3-point word. Rank 3 of 3 players follows from
    // the shared first place.
    QCOMPARE(docs::integerOr(entry, "score"), int64_t(13));
    QCOMPARE(docs::integerOr(entry, "totalplayers"), int64_t(3));
    QCOMPARE(docs::timestampAt(entry, "gameDate"), std::optional<Timestamp>(stamp(g.start)));

    // Every player is still new, so the month's leaderboard is empty.
    auto boards = store->query(Query{kLeaderboard, {}, {}, {}});
    QCOMPARE(boards.size(), size_t(1));
    QCOMPARE(docs::listAt(boards[0].data, "leaderboardArray")->size(), size_t(0));
    // The leaderboard's date is the writing time passed by finish(), which is the game's start
    // plus 87 s.
    QCOMPARE(docs::timestampAt(boards[0].data, "date"), std::optional<Timestamp>(stamp(g.start + 87s)));
}

// Steps 1 to 7 number the writer's commits in the order it must make them. The sorted check
// catches any step committed after a later one. games2 changing once, and last, means the results
// document appears only when everything it refers to is stored.
void TestResults::everyDocumentBeforeResults() {
    auto store = Store::inMemory();
    World w(*store);
    Game& g = playFirstGame(w);

    // Each listener records the step that changed its collection.
    std::vector<int> seen;
    std::vector<Store::ListenerId> ids;
    auto watch = [&](const std::string& collection, int step) {
        bool first = true;
        // first is captured by value in a mutable lambda, so each listener skips its own first
        // call, taken as the state delivered on registration, and records only later changes.
        ids.push_back(store->listenQuery(Query{collection, {}, {}, {}},
                                         [&seen, step, first](const std::vector<Document>&) mutable {
                                             if (!first)
                                                 seen.push_back(step);
                                             first = false;
                                         }));
    };
    for (const char* uid : {"ann", "bob", "cid"}) {
        const std::string u = uid;
        watch("users/" + u + "/analysis", 1);
        watch("newleaderboardusers/" + u + "/games", 2);
        watch("newleaderboardusers/" + u + "/leaderboardarray", 2);
        watch("users/" + u + "/games", 4);
        watch("users/" + u + "/statssummary", 5);
        watch("users/" + u + "/advancedstats", 5);
        watch("users/" + u + "/wordarrayunique", 5);
    }
    watch("testRatingDelta", 3);
    watch("users", 5);
    watch(kLeaderboard, 6);
    watch("games2", 7);

    w.finish(g);
    for (auto id : ids)
        store->removeListener(id);

    QVERIFY(!seen.empty());
    QVERIFY2(std::is_sorted(seen.begin(), seen.end()), "a step committed after a later one");
    QCOMPARE(seen.back(), 7);
    QCOMPARE(std::count(seen.begin(), seen.end(), 7), 1L);
    for (int step = 1; step <= 7; ++step)
        QVERIFY2(std::count(seen.begin(), seen.end(), step) > 0, QByteArray::number(step));
}

void TestResults::playersWithoutWordsOrAccountAreSkipped() {
    Played played(1);
    Store* store = played.store.get();

    // dan has words but no account, and eve has an account but no words. Neither gets analysis,
    // rating or summary documents, and totalplayers counts only ann, bob and cid.
    for (const char* uid : {"dan", "eve"}) {
        const std::string u = uid;
        QVERIFY(!store->get("users/" + u + "/analysis/g1"));
        QVERIFY(!store->get("newleaderboardusers/" + u + "/games/g1"));
        QVERIFY(!store->get("users/" + u + "/statssummary/statssummary"));
    }
    QVERIFY(!store->get("users/dan")); // the deleted account is not written back
    QCOMPARE(docs::listAt(doc(*store, "games2/g1"), "allranks")->size(), size_t(3));
    QCOMPARE(
        docs::integerOr(*docs::listAt(doc(*store, "games2/g1"), "allranks")->front().map(), "totalplayers"),
        int64_t(3));
}

// Row n deletes the account just before commit n. The seven names follow the writer's commit
// order, the same order as in rerunAfterCrash_data.
void TestResults::accountDeletedWhileWriting_data() {
    QTest::addColumn<int>("commit");
    const char* steps[] = {"analysis",   "rating outcomes", "rating changes", "recent games",
                           "statistics", "leaderboard",     "results"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow((std::string("deleted just before ") + steps[i]).c_str()) << i + 1;
}

// The account goes between the run's reads and one of its commits: nothing more is written for it.
void TestResults::accountDeletedWhileWriting() {
    // The hook deletes users/cid on the inner store, bypassing the counter, and records cid's
    // documents at that moment. Afterwards cid's documents must be exactly that record, so no
    // later commit may write or change anything of cid's.
    QFETCH(int, commit);
    auto inner = Store::inMemory();
    ScriptedStore store(*inner);
    World w(store);
    Game& g = playFirstGame(w);
    // cid's documents below users/cid/ and newleaderboardusers/cid/. users/cid itself is left out
    // here and checked on its own.
    auto documentsOfCid = [&] {
        auto all = snapshot(*inner, {"cid"});
        std::erase_if(all, [](const auto& d) {
            return !d.first.starts_with("users/cid/") && !d.first.starts_with("newleaderboardusers/cid/");
        });
        return all;
    };
    std::map<std::string, Map> leftAtDeletion;
    store.beforeCommit([&](int n) {
        if (n != commit)
            return;
        inner->remove("users/cid");
        leftAtDeletion = documentsOfCid();
    });
    w.finish(g);

    QVERIFY(!inner->get("users/cid")); // not brought back by a merge
    compareSnapshots(documentsOfCid(), leftAtDeletion);
    QVERIFY(inner->get("users/bob/statssummary/statssummary"));
    QCOMPARE(docs::listAt(doc(store, "games2/g1"), "allranks")->size(), size_t(3)); // cid did play
}

// eve opted in without a word, so the results list no players but still carry the board's figures.
// statement is its best word, at 9 letters and so 9 points, among 26 possible words.
void TestResults::gameWithoutPlayersWritesOnlyResults() {
    auto store = Store::inMemory();
    World w(*store);
    w.addUser("eve", "eve_name");
    Game& g = w.startGame("g0", kMarch15);
    w.join(g, "eve");
    w.finish(g);

    Map results = doc(*store, "games2/g0");
    QCOMPARE(docs::listAt(results, "allranks")->size(), size_t(0));
    QCOMPARE(docs::textOr(results, "topWord"), std::string("statement"));
    QCOMPARE(docs::integerOr(results, "topWordValue"), int64_t(9));
    QCOMPARE(docs::integerOr(results, "totalPossibleWords"), int64_t(26));
    // The default "?" makes a missing field fail, since the expected value is an empty string.
    QCOMPARE(docs::textOr(results, "bestWordPlayed", "?"), std::string());
    QCOMPARE(docs::textOr(results, "gameID"), std::string("g0"));
    QVERIFY(docs::mapAt(results, "allletters"));
    // Once the results and eve's own user document are taken out of the snapshot, nothing may be
    // left, which shows no other document was written.
    auto all = snapshot(*store);
    all.erase("games2/g0");
    all.erase("users/eve");
    QVERIFY2(all.empty(), all.empty() ? "" : all.begin()->first.c_str());
}

void TestResults::laterGameBuildsOnHistory() {
    Played played(2);
    Store* store = played.store.get();
    const Game& g1 = *played.first;
    const Game& g2 = *played.second;

    // tea and at were played in the first game, so taste is cid's only new word. The earlier words
    // still possible without C come with values 5, 5, 3 and 2.
    Map analysis = doc(*store, "users/cid/analysis/g2");
    QCOMPARE(textsAt(*docs::listAt(analysis, "uniqueWords")), (std::vector<std::string>{"taste"}));
    // Earlier words possible without C, best first: cat is not.
    QCOMPARE(textsAt(*docs::listAt(analysis, "userWordArrayValues"), "word"),
             (std::vector<std::string>{"stoat", "toast", "tea", "at"}));

    Map summary = doc(*store, "users/cid/statssummary/statssummary");
    const double first = 1.0 - (39 + 39 + 85) / 300.0;
    const double second = 1.0 - (48 + 83 + 100) / 300.0; // taste 8th, tea 14th, at 17th of 17
    // The rating is the mean of both performances. first is about 0.457 and second is 1 - 231 /
    // 300 = 0.23, giving about 0.343, so the delta on g2 is about -0.113.
    QVERIFY(near(realAt(summary, "rating"), (first + second) / 2));
    QCOMPARE(docs::integerOr(summary, "gamesplayed"), int64_t(2));
    QCOMPARE(docs::integerOr(summary, "uniquewords"), int64_t(6));

    Map outcome = *docs::mapAt(doc(*store, "newleaderboardusers/cid/games/g2"), "ratingobj");
    QVERIFY(near(realAt(outcome, "previousrating"), first));
    QVERIFY(near(realAt(outcome, "ratingdelta"), (first + second) / 2 - first));
    QCOMPARE(docs::integerOr(outcome, "gameNumber"), int64_t(2));

    Map personal = doc(*store, "users/cid/advancedstats/personalstats");
    const List* frequencies = docs::listAt(personal, "wordfrequencyarray");
    QCOMPARE(textsAt(*frequencies, "word"),
             (std::vector<std::string>{"at", "tea", "cat", "stoat", "taste", "toast"}));
    // at and tea, played in both games, lead with frequency 2, and the words played once follow
    // them.
    QCOMPARE(docs::integerOr(*frequencies->front().map(), "frequency"), int64_t(2));
    // taste ties the best word of all time; the earlier one stays, with its own board.
    QCOMPARE(docs::textOr(*docs::mapAt(personal, "topWord"), "word"), std::string("toast"));
    // The letters are g1's because the top word, toast, came from g1.
    QCOMPARE(*docs::mapAt(personal, "allletters"), storedLetters(g1.letters));

    Map recent = newestRecentGames(*store, "cid");
    // The recent-games list is newest first, and its date is the newest game's start.
    QCOMPARE(textsAt(*docs::listAt(recent, "games"), "gameID"), (std::vector<std::string>{"g2", "g1"}));
    QCOMPARE(docs::timestampAt(recent, "date"), std::optional<Timestamp>(stamp(g2.start)));
}

void TestResults::ratingOverManyGames() {
    auto store = Store::inMemory();
    World w(*store);
    w.addUser("pat", "pat_name");
    // Each game's three words share one percent; the performance is 1 - percent / 100.
    const std::vector<int64_t> percents = {50, 40, 30, 20, 10, 60, 70, 80, 90, 100, 5, 15};
    std::vector<double> performances;
    for (size_t i = 0; i < percents.size(); ++i) {
        Game& g = w.startGame("r" + std::to_string(100 + i), kMarch15 + std::chrono::minutes(2 * i));
        for (const char* word : {"toast", "stoat", "state"})
            w.storeWord(g, "pat", word, 5, percents[i], 100, 1);
        FinishedGame finished = g.finished();
        finished.board = nullptr; // no analysis needed here
        w.writer.writeResults(finished, g.start + 87s);

        performances.push_back(1.0 - double(percents[i]) / 100.0);
        const size_t window = std::min<size_t>(10, performances.size());
        double expected = 0.0;
        for (size_t k = performances.size() - window; k < performances.size(); ++k)
            expected += performances[k];
        expected /= double(window);

        const std::string game = "game " + std::to_string(i + 1);
        Map outcome = doc(*store, "newleaderboardusers/pat/games/" + g.id);
        // Games 1 to 4 leave pat new: unranked at 0 and off the month's board. From game 5 on, pat
        // is ranked 1 and listed.
        QVERIFY2(docs::boolOr(outcome, "newuser", false) == (i + 1 < 5), game.c_str());
        QVERIFY2(near(realAt(*docs::mapAt(outcome, "ratingobj"), "topNRating"), expected), game.c_str());
        Map user = doc(*store, "users/pat");
        QVERIFY2(near(realAt(user, "rating"), expected), game.c_str());
        QVERIFY2(docs::integerOr(user, "rank", -1) == (i + 1 < 5 ? 0 : 1), game.c_str());
        const auto boards = store->query(Query{kLeaderboard, {}, {}, {}});
        QVERIFY2(docs::listAt(boards.front().data, "leaderboardArray")->size() == (i + 1 < 5 ? 0u : 1u),
                 game.c_str());
    }
    // The rating history: one entry per rated game, in documents whose ids sort by date.
    auto history = store->query(Query{"newleaderboardusers/pat/leaderboardarray", {}, {}, {}});
    List joined;
    for (const Document& d : history)
        for (const Value& e : *docs::listAt(d.data, "leaderboardarray"))
            joined.push_back(e);
    // Reading every history document in id order yields all 12 rated games, oldest first, from
    // r100 to r111.
    QCOMPARE(joined.size(), percents.size());
    QCOMPARE(textsAt(joined, "gameid").front(), std::string("r100"));
    QCOMPARE(textsAt(joined, "gameid").back(), std::string("r111"));
    QVERIFY(near(realAt(*joined.front().map(), "previousrating"), 0.0)); // whole, and still a real
    QVERIFY(near(realAt(*joined[9].map(), "topNRating"), 0.45));
}

// Five games late in one month make pam and ray established with equal ratings. A sixth game at 0
// percent raises ray alone to (5 * 0.8 + 1.0) / 6, about 0.833, above pam's 0.8. A game 12 minutes
// after the first falls in the next month, whose board starts empty and resets both ranks to 0.
void TestResults::monthlyLeaderboard() {
    auto store = Store::inMemory();
    World w(*store);
    for (const char* uid : {"pam", "ray", "sam"})
        w.addUser(uid, std::string(uid) + "_name");
    int n = 0;
    // Each call starts the next game, m100, m101 and so on. It stores three 5-point words for each
    // listed player, all at that player's percent.
    auto game = [&](TimePoint start, const std::vector<std::pair<std::string, int64_t>>& percentByUid) {
        Game& g = w.startGame("m" + std::to_string(100 + n++), start);
        for (const auto& [uid, percent] : percentByUid)
            for (const char* word : {"toast", "stoat", "state"})
                w.storeWord(g, uid, word, 5, percent, 100, 1);
        w.finish(g);
    };
    auto rankOf = [&](const std::string& uid) {
        return docs::integerOr(doc(*store, "users/" + uid), "rank", -1);
    };
    auto listed = [&] {
        auto boards = store->query(Query{kLeaderboard, {}, {}, {}});
        // Anything other than exactly one leaderboard document becomes a one-item list that no
        // expectation matches.
        return boards.size() == 1 ? textsAt(*docs::listAt(boards[0].data, "leaderboardArray"), "uid")
                                  : std::vector<std::string>{"not one document"};
    };

    const TimePoint lateMarch = TimePoint(std::chrono::seconds(1711929000)); // 2024-03-31 23:50 UTC
    for (int i = 0; i < 5; ++i)
        game(lateMarch + std::chrono::minutes(i), {{"pam", 20}, {"ray", 20}});
    QCOMPARE(listed(), (std::vector<std::string>{"pam", "ray"}));
    QCOMPARE(rankOf("pam"), int64_t(1)); // equal ratings share the place
    QCOMPARE(rankOf("ray"), int64_t(1));

    game(lateMarch + 5min, {{"ray", 0}});
    QCOMPARE(listed(), (std::vector<std::string>{"ray", "pam"}));
    QCOMPARE(rankOf("ray"), int64_t(1));
    QCOMPARE(rankOf("pam"), int64_t(2)); // overtaken without playing
    QCOMPARE(docs::integerOr(doc(*store, "users/pam/statssummary/statssummary"), "rank"), int64_t(2));

    game(lateMarch + 12min, {{"sam", 30}}); // April: a new month, and sam is new
    QCOMPARE(listed(), (std::vector<std::string>{}));
    QCOMPARE(docs::textOr(store->query(Query{kLeaderboard, {}, {}, {}})[0].data, "month"),
             std::string("2024-04"));
    QCOMPARE(rankOf("pam"), int64_t(0));
    QCOMPARE(rankOf("ray"), int64_t(0));
}

// Row 0 never fails, so the second game's results are written twice. Row n fails from commit n on,
// and the steps are named in the writer's commit order.
void TestResults::rerunAfterCrash_data() {
    QTest::addColumn<int>("failingCommit");
    QTest::newRow("written twice") << 0;
    const char* steps[] = {"analysis",   "rating outcomes", "rating changes", "recent games",
                           "statistics", "leaderboard",     "results"};
    for (int i = 0; i < 7; ++i)
        QTest::newRow((std::string("crash before ") + steps[i]).c_str()) << i + 1;
}

// The second game's first run stops at the chosen commit, leaving no allranks in its results.
// After heal(), a second run must leave every document equal to that of a store where both games
// ran once without failure. It must also report the counts its stored results hold.
void TestResults::rerunAfterCrash() {
    QFETCH(int, failingCommit);
    Played reference(2);

    auto inner = Store::inMemory();
    ScriptedStore store(*inner);
    World w(store);
    w.finish(playFirstGame(w));
    Game& g2 = playSecondGame(w);
    store.failFromCommit(failingCommit);
    const auto failed = w.finish(g2);
    if (failingCommit > 0) {
        QVERIFY(!failed);
        QVERIFY(!docs::find(doc(store, "games2/g2"), "allranks"));
    }
    store.heal();
    const auto written = w.finish(g2);
    compareSnapshots(snapshot(store), snapshot(*reference.store));
    // The counts the host logs are those of the stored results.
    QCOMPARE(written, std::optional(countedIn(doc(store, "games2/g2"))));
}

void TestResults::recomputeMatchesWrittenStatistics() {
    Played played(2);
    Store* store = played.store.get();
    ResultsWriter& writer = played.world.writer;
    const Game& g2 = *played.second;

    for (const char* uid : {"ann", "bob", "cid"}) {
        const std::string summary = "users/" + std::string(uid) + "/statssummary/statssummary";
        const std::string personal = "users/" + std::string(uid) + "/advancedstats/personalstats";
        Map writtenSummary = doc(*store, summary);
        Map writtenPersonal = doc(*store, personal);
        // Each player's summary is cut down to a bare zero rating and the personal statistics are
        // deleted. Recomputing must give back exactly what the results runs wrote.
        store->set(summary, Map{{"rating", 0.0}});
        store->remove(personal);
        writer.recomputeStatsSummary(uid, g2.start + 100s);
        writer.recomputePersonalStats(uid, g2.start + 100s);
        QCOMPARE(doc(*store, summary), writtenSummary);
        QCOMPARE(doc(*store, personal), writtenPersonal);
    }
}

void TestResults::recomputeIgnoresOtherIds_data() {
    QTest::addColumn<QString>("uid");
    // An empty id, an unknown one, and one with slashes that would lead into cid's analysis
    // document if joined into a path.
    QTest::newRow("empty") << "";
    QTest::newRow("no such player") << "nobody";
    QTest::newRow("a path to another document") << "cid/analysis/g1";
}

void TestResults::recomputeIgnoresOtherIds() {
    QFETCH(QString, uid);
    Played played(1);
    Store* store = played.store.get();
    ResultsWriter& writer = played.world.writer;
    const Game& g = *played.first;
    // No document may change, nothing may appear under the analysis document as a collection, and
    // no summary may be made for an unknown player.
    auto before = snapshot(*store);

    writer.recomputeStatsSummary(uid.toStdString(), g.start + 100s);
    writer.recomputePersonalStats(uid.toStdString(), g.start + 100s);
    compareSnapshots(snapshot(*store), before);
    QVERIFY(store->query(Query{"users/cid/analysis/g1/statssummary", {}, {}, {}}).empty());
    QVERIFY(store->query(Query{"users/cid/analysis/g1/advancedstats", {}, {}, {}}).empty());
    QVERIFY(!store->get("users/nobody/statssummary/statssummary"));
}

void TestResults::historyKeepsTheLastHundredGames() {
    auto store = Store::inMemory();
    World w(*store);
    // 230 games are more than two documents of a hundred can hold, so each collection's history
    // must spread over at least three documents.
    constexpr int kGames = 230;
    playSeason(w, kGames);

    for (const auto& [collection, key, idKey] :
         {std::tuple{"users/pat/games", "games", "gameID"},
          std::tuple{"newleaderboardusers/pat/leaderboardarray", "leaderboardarray", "gameid"}}) {
        // Read as the app reads it: every document, in id order; each holds at most a hundred games.
        std::vector<std::string> all;
        for (const Document& d : store->query(Query{collection, {}, {}, {}})) {
            const List* listed = docs::listAt(d.data, key);
            QVERIFY(listed && !listed->empty() && listed->size() <= 100);
            std::vector<std::string> ids = textsAt(*listed, idKey);
            if (std::string(key) == "games")
                std::reverse(ids.begin(), ids.end()); // newest first in each document
            all.insert(all.end(), ids.begin(), ids.end());
        }
        std::vector<std::string> expected; // every game of pat's is rated
        expected.reserve(kGames);
        for (int n = 0; n < kGames; ++n)
            expected.push_back("s" + std::to_string(1000 + n));
        QCOMPARE(all, expected);
    }

    // The two newest documents by date hold the last 100 to 200 games, newest first.
    std::vector<std::string> shown;
    for (const Document& d : store->query(Query{"users/pat/games", {}, std::string("date"), size_t(2)})) {
        auto ids = textsAt(*docs::listAt(d.data, "games"), "gameID");
        shown.insert(shown.end(), ids.begin(), ids.end());
    }
    // The two newest documents by date hold between 100 and 200 games in total. They start with
    // the newest game, s1229, and count down without a gap.
    QVERIFY(shown.size() >= 100 && shown.size() <= 200);
    for (size_t i = 0; i < shown.size(); ++i)
        QCOMPARE(shown[i], "s" + std::to_string(1000 + kGames - 1 - int(i)));
}

void TestResults::runningTotalsAgreeWithRecount() {
    auto store = Store::inMemory();
    World w(*store);
    playSeason(w, 130);

    for (const char* uid : {"pat", "quin"}) {
        const std::string u = uid;
        const std::vector<std::string> paths = {"users/" + u, "users/" + u + "/statssummary/statssummary",
                                                "users/" + u + "/advancedstats/personalstats",
                                                "users/" + u + "/wordarrayunique/1",
                                                "users/" + u + "/resultshistory/state"};
        std::vector<Map> written;
        written.reserve(paths.size());
        for (const std::string& path : paths)
            written.push_back(doc(*store, path));
        // quin plays every third game, 44 of 130, and pat plays all 130, so both pass the check of
        // more than 40 games played.
        QVERIFY(docs::integerOr(written[1], "gamesplayed") > 40);

        // The callables rewrite from the running totals; the recount from every stored game agrees.
        for (size_t i : {size_t(1), size_t(2)})
            store->remove(paths[i]);
        // With the summary and personal statistics removed, the recompute calls rebuild them from
        // the running totals. rebuildStatistics then recounts from every stored game and returns
        // true when the recount agreed. All five documents must then match what the season wrote.
        w.writer.recomputeStatsSummary(u, kMarch15);
        w.writer.recomputePersonalStats(u, kMarch15);
        QVERIFY(w.writer.rebuildStatistics(u, kMarch15));
        for (size_t i = 0; i < paths.size(); ++i)
            QVERIFY2(doc(*store, paths[i]) == written[i], paths[i].c_str());
    }

    // A count that went wrong is found and mended.
    store->merge("users/pat/resultshistory/state", Map{{"words", List{}}, {"counts", List{}}});
    // The emptied word history disagrees with the stored games, so the first rebuild returns false
    // and mends it. The second rebuild finds agreement and returns true. An unknown player gives
    // false.
    QVERIFY(!w.writer.rebuildStatistics("pat", kMarch15));
    QVERIFY(w.writer.rebuildStatistics("pat", kMarch15));
    QVERIFY(!w.writer.rebuildStatistics("nobody", kMarch15));
}

// The history document reads back what it wrote, reads the form written before its word records were
// packed, and drops only the word whose record is damaged.
void TestResults::historyDocumentForms() {
    StoredHistory written;
    written.lastGameID = "g2";
    written.history.words["toast"] = WordRecord{3, Timestamp{1710504000000000}, Timestamp{1710504240000000}};
    written.history.words["at"] = WordRecord{1, Timestamp{-5}, Timestamp{7}};
    written.history.words["cat"] = WordRecord{2, Timestamp{10}, Timestamp{20}};
    // records() flattens each word's count and its first and last times, so two decoded histories
    // can be compared whole.
    auto records = [](const StoredHistory& h) {
        std::vector<std::tuple<std::string, int64_t, int64_t, int64_t>> out;
        for (const auto& [word, r] : h.history.words)
            out.emplace_back(word, r.count, r.first.micros, r.last.micros);
        return out;
    };
    const Map encoded = written.encode();
    const StoredHistory read = StoredHistory::decode(&encoded);
    QCOMPARE(read.lastGameID, std::string("g2"));
    QVERIFY(records(read) == records(written));
    // Encoding what was decoded gives the same map, so rewriting an unchanged history changes
    // nothing that is stored.
    QCOMPARE(read.encode(), encoded);

    const Map older{{"gameID", "g2"},
                    {"words", List{"at", "cat", "toast"}},
                    {"counts", List{int64_t(1), int64_t(2), int64_t(3)}},
                    {"first", List{Timestamp{-5}, Timestamp{10}, Timestamp{1710504000000000}}},
                    {"last", List{Timestamp{7}, Timestamp{20}, Timestamp{1710504240000000}}}};
    // The older form keeps parallel lists of words, counts, first times and last times, and it
    // decodes to the same records.
    QVERIFY(records(StoredHistory::decode(&older)) == records(written));

    Map damaged = encoded;
    // The record with count 2, which is cat's, has x for a time and cannot be read. Only at and
    // toast stay, with toast second.
    damaged["records"] = "1:-5:7,2:x:20,3:1710504000000000:1710504240000000";
    const auto kept = records(StoredHistory::decode(&damaged));
    QCOMPARE(kept.size(), size_t(2));
    QCOMPARE(std::get<0>(kept[1]), std::string("toast"));
    // With one packed record for three words, only one word is kept.
    damaged["records"] = "1:-5:7";
    QCOMPARE(records(StoredHistory::decode(&damaged)).size(), size_t(1));
}

// A game with many players is worked out and encoded on several threads: every document is the
// same as when one thread does it all, in the same order.
void TestResults::spreadWorkWritesTheSame() {
    // Sixty players each try three words per game, picked as kWords[(p * 7 + n * 3 + k * 11) %
    // 26]. The first 26 entries leave out jazz, quiz, tax and vex. Player 0 in game 0 tries at,
    // toast and estates, and words the board rejects, such as those with C in game 1, are skipped.
    std::vector<std::string> uids;
    uids.reserve(60);
    for (int p = 0; p < 60; ++p)
        uids.push_back("p" + std::to_string(p));
    auto season = [&](size_t threads) {
        // The batch thread count is set before the season and set back to 0 before the snapshot is
        // returned.
        setBatchThreads(threads);
        auto store = Store::inMemory();
        World w(*store);
        for (const std::string& uid : uids)
            w.addUser(uid, uid + "_name", uid.size() % 2 ? "us" : "fr");
        for (int n = 0; n < 3; ++n) {
            Game& g = w.startGame("m" + std::to_string(n), kMarch15 + std::chrono::minutes(2 * n),
                                  n == 1 ? "JQVXZC" : "JQVXZ");
            for (size_t p = 0; p < uids.size(); ++p) {
                for (size_t k = 0; k < 3; ++k) {
                    const std::string& word = kWords[(p * 7 + size_t(n) * 3 + k * 11) % 26];
                    if (g.board->judge(word))
                        w.play(g, uids[p], word, int(k) + 1);
                }
            }
            w.finish(g);
        }
        setBatchThreads(0);
        return snapshot(*store, uids);
    };
    const auto alone = season(1);
    // More than eight documents per player shows that the single-thread run produced real output.
    // The four-thread run must then give every document identically.
    QVERIFY(alone.size() > uids.size() * 8);
    compareSnapshots(season(4), alone);
}

QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
