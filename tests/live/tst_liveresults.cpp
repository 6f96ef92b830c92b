// A finished game's results, rating changes, rating outcome, analysis and definitions.

#include "platform/DocRead.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

using namespace lexaro::test;

namespace {

// The fixed UTC instant is written as a timestamp into stored documents and compared after they
// are read back.
const QDateTime kGameDate(QDate(2026, 3, 14), QTime(11, 58), QTimeZone::utc());

// Maps every capital to "0" and then applies the extra pairs. The values may be non-text docs
// values, such as the integer 2.
docs::Map letterMap(const docs::Map& extra = {}) {
    docs::Map letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters[std::string(1, c)] = "0";
    for (auto& [k, v] : extra)
        letters[k] = v;
    return letters;
}

// Builds one allranks entry with a username of "name-" plus the uid and a full letter map; the
// extra pairs add or replace keys.
docs::Map playerEntry(const char* uid, int64_t rank, const docs::Map& extra = {}) {
    docs::Map entry{
        {"uid", uid}, {"rank", rank}, {"username", std::string("name-") + uid}, {"gameLetters", letterMap()}};
    for (auto& [k, v] : extra)
        entry[k] = v;
    return entry;
}

// Builds a results document from the given allranks plus fixed top-word and best-word fields,
// which are checked after loading.
docs::Map resultsDocument(docs::List allranks) {
    return {{"allranks", std::move(allranks)}, {"topWord", "quartz"},
            {"totalPossibleWords", 480},       {"topWordValue", 31},
            {"bestWordPlayed", "zebra"},       {"bestWordPlayedScore", 22},
            {"bestWordUsername", "ann"}};
}

// Builds a usable ratingobj map whose date is kGameDate as a timestamp.
docs::Map ratingEntry() {
    return {{"date", platform::toTimestamp(kGameDate)},
            {"previousrating", 0.61},
            {"ratingdelta", 0.02},
            {"topNRating", 0.63},
            {"avgwordrank", 4.5},
            {"country", "de"},
            {"gameNumber", 12},
            {"gameid", "g1"},
            {"premium", "premium"},
            {"uid", "u2"},
            {"username", "ann"}};
}

// Renders answers as "word:value" so their order can be compared in one step.
QStringList answerWords(const QList<answerObj>& answers) {
    QStringList out;
    for (const auto& a : answers)
        out.append(QStringLiteral("%1:%2").arg(a.word).arg(a.value));
    return out;
}

} // namespace

class TestLiveResults : public QObject {
    Q_OBJECT
private slots:
    void resultsFillTheFinishedGame();
    void resultsPlaceNeedsTheShownPlayer();
    void unusableResultsChangeNothing_data();
    void unusableResultsChangeNothing();
    void ratingChanges_data();
    void ratingChanges();
    void ratingOutcome_data();
    void ratingOutcome();
    void stringMapConversion_data();
    void stringMapConversion();
    void analysisDocument_data();
    void analysisDocument();
    void analysisArrivesLater();
    void loadsWithoutUsableIdsStartNothing_data();
    void loadsWithoutUsableIdsStartNothing();
    void definitions_data();
    void definitions();
};

// One load of the results emits modelChanged four times. Each player's answerArray is sorted by
// value from high to low, and ties keep their stored order, so ant comes before cow.
void TestLiveResults::resultsFillTheFinishedGame() {
    LiveEnv env;
    const docs::List answers{
        docs::Map{{"word", "ant"}, {"value", 5}, {"wordRank", 40}, {"wordPercent", 9}},
        docs::Map{{"word", "bee"}, {"value", 9}},
        docs::Map{{"word", "cow"}, {"value", 5}, {"time", platform::toTimestamp(kGameDate)}}};
    // The stored keys "avgwordank" and "avgwordank2" fill avgwordrank and avgwordank2. u2's letter
    // A is stored as the integer 2 and must come back as the text "2".
    env.services.store.setDocument(
        "games2/g1",
        resultsDocument(
            {playerEntry("u3", 1, {{"answerArray", answers}, {"avgwordank", 2.5}, {"avgwordank2", 3.5}}),
             playerEntry("u2", 3,
                         {{"gameLetters", letterMap({{"A", 2}, {"B", "doubled"}})},
                          {"gameDate", platform::toTimestamp(kGameDate)}})}));
    QSignalSpy changes(&env.vm, &LexaroVM::modelChanged);
    env.vm.getGameResults("g1", "u2");
    settle();
    const LexaroModel& m = env.model();
    QCOMPARE(changes.size(), 4); // board analysis, best word, the place, the scoreboard
    QCOMPARE(m.boardAnalysis, (boardAnalysisStruct{"quartz", 480, 31}));
    QCOMPARE(m.bestWordAnalysis, (bestWordStruct{"zebra", 22, "ann"}));
    // The place is the rank of the shown player u2, not of the first entry.
    QCOMPARE(m.summaryObj.place, 3);
    QCOMPARE(m.allRanksArray.size(), 2);
    // Stored order, not sorted by rank.
    QCOMPARE(m.allRanksArray[0].uid, QStringLiteral("u3"));
    QCOMPARE(answerWords(m.allRanksArray[0].answerArray), (QStringList{"bee:9", "ant:5", "cow:5"}));
    QCOMPARE(m.allRanksArray[0].answerArray[1].wordRank, 40);
    QCOMPARE(m.allRanksArray[0].answerArray[1].wordPercent, 9);
    QCOMPARE(m.allRanksArray[0].answerArray[2].time, kGameDate);
    QCOMPARE(m.allRanksArray[0].avgwordrank, 2.5);
    QCOMPARE(m.allRanksArray[0].avgwordank2, 3.5);
    const allranksObj& shown = m.allRanksArray[1];
    QCOMPARE(shown.gameLetters.value("A").toString(), QStringLiteral("2"));
    QCOMPARE(shown.gameLetters.value("B").toString(), QStringLiteral("doubled"));
    QCOMPARE(shown.gameDate, kGameDate);
    // No "answerArray": one blank answer, stamped with the time of reading.
    QCOMPARE(shown.answerArray.size(), 1);
    QCOMPARE(answerWords(shown.answerArray), QStringList{":0"});
    QCOMPARE(shown.answerArray[0].time, env.services.scheduler.now());
}

// The place is updated only when the shown player has an entry. g2 lacks u2, so its scoreboard
// replaces the old one while the place stays 3.
void TestLiveResults::resultsPlaceNeedsTheShownPlayer() {
    LiveEnv env;
    env.services.store.setDocument("games2/g1", resultsDocument({playerEntry("u2", 3)}));
    env.vm.getGameResults("g1", "u2");
    settle();
    QCOMPARE(env.model().summaryObj.place, 3);
    env.services.store.setDocument("games2/g2", resultsDocument({playerEntry("u9", 1)}));
    env.vm.getGameResults("g2", "u2");
    settle();
    QCOMPARE(env.model().allRanksArray.first().uid, QStringLiteral("u9"));
    QCOMPARE(env.model().summaryObj.place, 3);
    // Without a player id the scoreboard still loads (the id is not part of the path); no place is picked.
    env.vm.getGameResults("g1", QString());
    settle();
    QCOMPARE(env.model().allRanksArray.first().uid, QStringLiteral("u2"));
    QCOMPARE(env.model().summaryObj.place, 3);
}

// Every row must leave the model equal to its prior state. Only a missing document or one without
// allranks logs "Document data was empty."; other bad shapes log nothing.
void TestLiveResults::unusableResultsChangeNothing_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<docs::Map>("document");
    QTest::addColumn<QStringList>("log");
    const QStringList empty{"Document data was empty."};
    QTest::newRow("missing document") << false << docs::Map{} << empty;
    QTest::newRow("no allranks") << true << docs::Map{{"topWord", "quartz"}} << empty;
    QTest::newRow("allranks not a list") << true << [] {
        auto d = resultsDocument({});
        d["allranks"] = "everyone";
        return d;
    }() << QStringList();
    // A single entry that is not a map rejects the whole document, including the good u2 entry.
    QTest::newRow("entry not a map") << true << resultsDocument({playerEntry("u2", 1), "u3"})
                                     << QStringList();
    QTest::newRow("entry without gameLetters") << true << [] {
        auto e = playerEntry("u2", 1);
        e.erase("gameLetters");
        return resultsDocument({e});
    }() << QStringList();
    QTest::newRow("gameLetters not a map")
        << true << resultsDocument({playerEntry("u2", 1, {{"gameLetters", "ABC"}})}) << QStringList();
    // Letters must be integers or text; a real such as 2.0 rejects the document.
    QTest::newRow("letter holding a real")
        << true << resultsDocument({playerEntry("u2", 1, {{"gameLetters", letterMap({{"A", 2.0}})}})})
        << QStringList();
}

void TestLiveResults::unusableResultsChangeNothing() {
    QFETCH(bool, exists);
    QFETCH(docs::Map, document);
    QFETCH(QStringList, log);
    LiveEnv env;
    if (exists)
        env.services.store.setDocument("games2/g1", document);
    const LexaroModel before = env.model();
    env.vm.getGameResults("g1", "u2");
    settle();
    QVERIFY(env.model() == before);
    QCOMPARE(env.services.log, log);
}

// A real 0.25 comes out as delta 25, while the integer 1 gives 0. Missing flags read as 1. An
// empty list empties deltaArray and notifies twice, while a missing key or non-map entries keep
// the "loading" placeholder and notify nothing.
void TestLiveResults::ratingChanges_data() {
    QTest::addColumn<docs::Map>("document");
    QTest::addColumn<QStringList>(
        "deltas"); // "uid delta three new", flags as 0 or 1; empty list: unchanged placeholder
    QTest::addColumn<int>("notifications");
    QTest::newRow("entries") << docs::Map{{"allPlayersRatingChanges",
                                           docs::List{docs::Map{{"uid", "u2"},
                                                                {"ratingDelta", 0.25},
                                                                {"gameid", "g1"},
                                                                {"didPlayThreeWords", false},
                                                                {"newUser", false}},
                                                      docs::Map{{"uid", "u3"}, {"ratingDelta", 1}}}}}
                             << QStringList{"u2 25 0 0", "u3 0 1 1"} << 2;
    QTest::newRow("empty list") << docs::Map{{"allPlayersRatingChanges", docs::List{}}} << QStringList{} << 2;
    QTest::newRow("key missing") << docs::Map{{"other", 1}} << QStringList{"loading 0 0 0"} << 0;
    QTest::newRow("not a list of maps")
        << docs::Map{{"allPlayersRatingChanges", docs::List{1, 2}}} << QStringList{"loading 0 0 0"} << 0;
}

void TestLiveResults::ratingChanges() {
    QFETCH(docs::Map, document);
    QFETCH(QStringList, deltas);
    QFETCH(int, notifications);
    LiveEnv env;
    env.services.store.setDocument("testRatingDelta/g1", document);
    QSignalSpy changes(&env.vm, &LexaroVM::deltaArrayChanged);
    env.vm.listenRatingChanges("g1");
    settle();
    QStringList actual;
    for (const auto& d : env.vm.deltaArray())
        actual.append(
            QStringLiteral("%1 %2 %3 %4").arg(d.uid).arg(d.delta).arg(d.didPlayThreeWords).arg(d.newUser));
    QCOMPARE(actual, deltas);
    QCOMPARE(changes.size(), notifications);
}

// outcome is "unchanged" or the four fields in order. The numbered "Document data was empty."
// lines tell which check failed. A missing newuser yields the fixed outcome in its row rather than
// leaving the summary unchanged, and a newuser that is not a Boolean reads as a new user.
void TestLiveResults::ratingOutcome_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<docs::Map>("document");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>(
        "outcome"); // "unchanged" or "exists newUser topNRating username", flags as 0 or 1

    const docs::Map full{{"newuser", false}, {"ratingobj", ratingEntry()}};
    QTest::newRow("missing document") << false << docs::Map{} << "Document does not exist"
                                      << "0 1 0 ";
    QTest::newRow("no data") << true << docs::Map{} << "Document data was empty.1"
                             << "unchanged";
    QTest::newRow("no newuser") << true << docs::Map{{"ratingobj", ratingEntry()}}
                                << "Document data was empty.2"
                                << "1 0 123456789 mustplay3";
    QTest::newRow("no ratingobj") << true << docs::Map{{"newuser", true}} << "Document data was empty.3"
                                  << "unchanged";
    QTest::newRow("ratingobj a number")
        << true << docs::Map{{"newuser", true}, {"ratingobj", 5}} << "Document data was empty.4"
        << "unchanged";
    QTest::newRow("ratingobj without date") << true << [] {
        auto e = ratingEntry();
        e.erase("date");
        return docs::Map{{"newuser", false}, {"ratingobj", e}};
    }() << QString() << "unchanged";
    QTest::newRow("usable") << true << full << QString() << "1 0 0.63 ann";
    QTest::newRow("newuser not a Boolean")
        << true << docs::Map{{"newuser", "no"}, {"ratingobj", ratingEntry()}} << QString() << "1 1 0.63 ann";
}

void TestLiveResults::ratingOutcome() {
    QFETCH(bool, exists);
    QFETCH(docs::Map, document);
    QFETCH(QString, log);
    QFETCH(QString, outcome);
    LiveEnv env;
    if (exists)
        env.services.store.setDocument("newleaderboardusers/u2/games/g1", document);
    const ratingDoc before = env.model().ratingObjSummary;
    env.vm.getRatingForGame("g1", "u2");
    settle();
    // Every load logs the game id first, followed by the row's line if it has one.
    QCOMPARE(env.services.log, log.isEmpty() ? QStringList{"g1"} : (QStringList{"g1", log}));
    const ratingDoc& r = env.model().ratingObjSummary;
    if (outcome == QLatin1String("unchanged")) {
        QVERIFY(r == before);
        return;
    }
    // The rating is formatted with ten significant digits, so 123456789 prints in full rather than
    // in exponent form.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                 .arg(r.exists)
                 .arg(r.newUser)
                 .arg(r.topNRating, 0, 'g', 10)
                 .arg(r.ratingObj.username),
             outcome);
    // Every applied outcome gets a new id.
    QVERIFY(r.id != before.id);
    if (r.ratingObj.username == QLatin1String("ann")) {
        QCOMPARE(r.date, kGameDate);
        QCOMPARE(r.ratingObj.date, kGameDate);
        QCOMPARE(r.previousrating, 0.61);
        QCOMPARE(r.ratingDelta, 0.02);
        QCOMPARE(r.ratingObj.gameNumber, 12);
        QCOMPARE(r.ratingObj.premium, QStringLiteral("premium"));
    }
}

// An empty texts map means the conversion must fail, except for the empty input, which converts to
// an empty map. Integers become decimal text, and -3 keeps its sign; reals, Booleans and null make
// the conversion fail.
void TestLiveResults::stringMapConversion_data() {
    QTest::addColumn<docs::Map>("letters");
    QTest::addColumn<QVariantMap>("texts"); // empty: the conversion fails
    QTest::newRow("integers and texts") << docs::Map{{"A", 7}, {"B", "doubled"}, {"C", -3}}
                                        << QVariantMap{{"A", "7"}, {"B", "doubled"}, {"C", "-3"}};
    QTest::newRow("empty") << docs::Map{} << QVariantMap{};
    QTest::newRow("real") << docs::Map{{"A", 7}, {"B", 2.0}} << QVariantMap{};
    QTest::newRow("Boolean") << docs::Map{{"A", true}} << QVariantMap{};
    QTest::newRow("null") << docs::Map{{"A", nullptr}} << QVariantMap{};
}

void TestLiveResults::stringMapConversion() {
    QFETCH(docs::Map, letters);
    QFETCH(QVariantMap, texts);
    const auto converted = platform::stringMap(letters);
    // Success is expected when the input is empty or a result is listed.
    QCOMPARE(converted.has_value(), letters.empty() || !texts.isEmpty());
    if (converted)
        QCOMPARE(*converted, texts);
}

// Each list column is rendered as text for comparison. applied false means the analysis must stay
// not done, with all letters disabled.
void TestLiveResults::analysisDocument_data() {
    QTest::addColumn<docs::Map>("document");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QStringList>("top");    // "word:value"
    QTest::addColumn<QStringList>("better"); // "from>word:value"
    QTest::addColumn<QStringList>("unique");
    QTest::addColumn<QStringList>("otherGames"); // "word:value"

    const docs::Map full{{"gameLetters", letterMap({{"A", 3}, {"E", "trippled"}})},
                         {"date", platform::toTimestamp(kGameDate)},
                         {"gameid", "g1"},
                         {"uid", "u2"},
                         {"roundscore", 17},
                         {"userWordArrayValues", docs::List{docs::Map{{"word", "zap"}, {"value", 12}}}},
                         {"topHundredWords", docs::List{docs::Map{{"word", "quartz"}, {"value", 31}},
                                                        docs::Map{{"word", "azure"}, {"value", 40}}}},
                         {"potentialBetterWordsWithUsedWord",
                          docs::List{docs::Map{{"from", "cat"}, {"word", "cats"}, {"value", 6}}}},
                         {"uniqueWords", docs::List{"zap", "qi"}}};
    auto with = [full](const char* key, docs::Value v) {
        auto d = full;
        d[key] = std::move(v);
        return d;
    };
    auto without = [full](const char* key) {
        auto d = full;
        d.erase(key);
        return d;
    };
    // topHundredWords keep their stored order, 31 before 40, and userWordArrayValues fill
    // wordsPlayedInOtherGames.
    QTest::newRow("full") << full << true << QStringList{"quartz:31", "azure:40"} << QStringList{"cat>cats:6"}
                          << QStringList{"zap", "qi"} << QStringList{"zap:12"};
    // A missing topHundredWords leaves one blank entry, ":0", rather than an empty list.
    QTest::newRow("no topHundredWords")
        << without("topHundredWords") << true << QStringList{":0"} << QStringList{"cat>cats:6"}
        << QStringList{"zap", "qi"} << QStringList{"zap:12"};
    // Numbers in uniqueWords give a single blank word instead of being skipped.
    QTest::newRow("uniqueWords holding numbers")
        << with("uniqueWords", docs::List{1, 2}) << true << QStringList{"quartz:31", "azure:40"}
        << QStringList{"cat>cats:6"} << QStringList{""} << QStringList{"zap:12"};
    // A text where a list of maps belongs gives one blank entry, ">:0".
    QTest::newRow("lists of another type")
        << with("potentialBetterWordsWithUsedWord", "cats") << true << QStringList{"quartz:31", "azure:40"}
        << QStringList{">:0"} << QStringList{"zap", "qi"} << QStringList{"zap:12"};
    // A real among the letters rejects the whole analysis, as it does for results.
    QTest::newRow("letter holding a real")
        << with("gameLetters", letterMap({{"A", 3.0}})) << false << QStringList() << QStringList()
        << QStringList() << QStringList();
    QTest::newRow("no gameLetters") << without("gameLetters") << false << QStringList() << QStringList()
                                    << QStringList() << QStringList();
}

void TestLiveResults::analysisDocument() {
    QFETCH(docs::Map, document);
    QFETCH(bool, applied);
    QFETCH(QStringList, top);
    QFETCH(QStringList, better);
    QFETCH(QStringList, unique);
    QFETCH(QStringList, otherGames);
    LiveEnv env;
    env.services.store.setDocument("users/u2/analysis/g1", document);
    env.vm.getGameAnalysis("g1", "u2");
    settle();
    // The same three log lines appear whether or not the document is applied.
    QCOMPARE(env.services.log,
             (QStringList{"analysis function starting", "last game only!", "analysis in DB"}));
    const gameAnalysisStruct& a = env.model().gameAnalysisData;
    QCOMPARE(a.isDone, applied);
    if (!applied) {
        QCOMPARE(a.gameLetters, allLettersDisabled());
        return;
    }
    QStringList actual;
    for (const auto& w : a.topHundredWords)
        actual.append(QStringLiteral("%1:%2").arg(w.word).arg(w.value));
    QCOMPARE(actual, top);
    actual.clear();
    for (const auto& w : a.potentialBetterWordsWithUsedWord)
        actual.append(QStringLiteral("%1>%2:%3").arg(w.from, w.word).arg(w.value));
    QCOMPARE(actual, better);
    actual.clear();
    for (const auto& w : a.uniqueWords)
        actual.append(w.word);
    QCOMPARE(actual, unique);
    actual.clear();
    for (const auto& w : a.wordsPlayedInOtherGames)
        actual.append(QStringLiteral("%1:%2").arg(w.word).arg(w.value));
    QCOMPARE(actual, otherGames);
    QCOMPARE(a.gameLetters.value("A").toString(), QStringLiteral("3"));
    QCOMPARE(a.gameLetters.value("E").toString(), QStringLiteral("trippled"));
    QCOMPARE(a.roundscore, 17);
    QCOMPARE(a.date, kGameDate);
    QCOMPARE(a.uid, QStringLiteral("u2"));
    QCOMPARE(a.gameid, QStringLiteral("g1"));
}

// An empty game id with g1 running loads the analysis of g1 and logs "NOT last game only!". No
// document exists yet, so nothing is done until it arrives.
void TestLiveResults::analysisArrivesLater() {
    LiveEnv env;
    env.startRunningGame("g1");
    env.services.log.clear();
    env.vm.getGameAnalysis(QString(), "u2");
    settle();
    QCOMPARE(env.services.log, (QStringList{"analysis function starting", "NOT last game only!"}));
    QVERIFY(!env.model().gameAnalysisData.isDone);
    // The listener stays on the game it was started for.
    env.services.store.setDocument("games2/g2", gameDocument("g2", env.services.scheduler.now()));
    settle();
    QCOMPARE(env.model().gameID, QStringLiteral("g2"));
    // A document with only gameLetters and roundscore is enough to mark the analysis done.
    env.services.store.setDocument("users/u2/analysis/g1", {{"gameLetters", letterMap()}, {"roundscore", 9}});
    settle();
    QVERIFY(env.model().gameAnalysisData.isDone);
    QCOMPARE(env.model().gameAnalysisData.roundscore, 9);
}

// Each load gets rows with no game id while no game runs and with a slash in the game id. The
// rating-outcome and analysis loads also get rows without a player and with a slash in the player
// id.
void TestLiveResults::loadsWithoutUsableIdsStartNothing_data() {
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("gameID");
    QTest::addColumn<QString>("uid");
    for (const char* load : {"results", "ratingChanges", "ratingOutcome", "analysis"}) {
        QTest::addRow("%s, no current game", load) << load << QString() << "u2";
        QTest::addRow("%s, slash in game id", load) << load << "g1/roundscores/u3"
                                                    << "u2";
        // The results take the player id only to pick a place, never into a path.
        if (QByteArray(load) != "ratingChanges" && QByteArray(load) != "results") {
            QTest::addRow("%s, no player", load) << load << "g1" << QString();
            QTest::addRow("%s, slash in player id", load) << load << "g1"
                                                          << "u2/analysis/g0/x";
        }
    }
}

// None of these loads may open a listener or emit either signal.
void TestLiveResults::loadsWithoutUsableIdsStartNothing() {
    QFETCH(QString, load);
    QFETCH(QString, gameID);
    QFETCH(QString, uid);
    LiveEnv env;
    QSignalSpy changes(&env.vm, &LexaroVM::modelChanged);
    QSignalSpy deltas(&env.vm, &LexaroVM::deltaArrayChanged);
    if (load == QLatin1String("results"))
        env.vm.getGameResults(gameID, uid);
    else if (load == QLatin1String("ratingChanges"))
        env.vm.listenRatingChanges(gameID);
    else if (load == QLatin1String("ratingOutcome"))
        env.vm.getRatingForGame(gameID, uid);
    else
        env.vm.getGameAnalysis(gameID, uid);
    settle();
    QCOMPARE(env.services.store.activeListenerCount(), 0);
    QCOMPARE(changes.size(), 0);
    QCOMPARE(deltas.size(), 0);
}

// Any answer that is not text gives "No definition found.", as does any error. Only an error of
// the functions' own domain logs its code number, code name and empty message.
void TestLiveResults::definitions_data() {
    QTest::addColumn<docs::Value>("answer");
    QTest::addColumn<QString>("errorDomain"); // empty: no error
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("text") << docs::Value("a small domesticated feline") << QString()
                          << "a small domesticated feline" << QStringList();
    QTest::newRow("not a text") << docs::Value(docs::Map{{"definition", "x"}}) << QString()
                                << "No definition found." << QStringList();
    QTest::newRow("own domain error") << docs::Value() << platform::kFunctionsErrorDomain
                                      << "No definition found." << QStringList{"5", "NOT_FOUND", ""};
    QTest::newRow("other domain error")
        << docs::Value() << QStringLiteral("Transport") << "No definition found." << QStringList();
}

void TestLiveResults::definitions() {
    QFETCH(docs::Value, answer);
    QFETCH(QString, errorDomain);
    QFETCH(QString, definition);
    QFETCH(QStringList, log);
    LiveEnv env;
    QStringList results;
    // The callback is not run before the call is answered, and it runs exactly once afterwards.
    env.vm.getDefinition("Cat", [&](const QString& text) { results.append(text); });
    QVERIFY(results.isEmpty());
    const auto calls = env.services.functions.callsTo("getDefinition");
    QCOMPARE(calls.size(), 1);
    // The word is sent as typed, "Cat", without the lower-casing that submissions apply.
    QCOMPARE(*calls[0].data, docs::Value(docs::Map{{"word", "Cat"}}));
    if (errorDomain.isEmpty())
        QVERIFY(env.services.functions.completePending("getDefinition", answer));
    else
        QVERIFY(env.services.functions.failPending("getDefinition",
                                                   FakeFunctions::error(5, "NOT_FOUND", {}, errorDomain)));
    settle();
    QCOMPARE(results, QStringList{definition});
    QCOMPARE(env.services.log, log);
}

LEXARO_TEST_MAIN(TestLiveResults)
#include "tst_liveresults.moc"
