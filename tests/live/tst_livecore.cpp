// The shared model, the view model's own state and calls, and word submission.

#include "tests/live/LiveFixture.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

using namespace lexaro::test;

namespace {

// Renders each key as "letter=status" in row order, e.g. "Q=2", so a whole keyboard row can be
// checked in one QCOMPARE.
QStringList statuses(const QList<letterKey>& row) {
    QStringList out;
    for (const auto& key : row)
        out.append(key.letter + QLatin1Char('=') + key.status);
    return out;
}

// Collects the key ids in row order, so two builds of the same row can be compared to show they
// carry fresh ids.
QStringList ids(const QList<letterKey>& row) {
    QStringList out;
    for (const auto& key : row)
        out.append(key.id);
    return out;
}

// Renders the model's played words as "word:points" in model order, so the order and the scores
// are checked together.
QStringList playedWords(const LexaroModel& model) {
    QStringList out;
    for (const auto& w : model.playedGamesArray)
        out.append(QStringLiteral("%1:%2").arg(w.word).arg(w.points));
    return out;
}

// With capitals set, every capital A to Z is first mapped to "0"; the extra pairs are inserted
// afterwards and overwrite a capital of the same key. For example, lettersWith({{"Q", "2"}}) gives
// 26 keys with Q mapped to "2". Without capitals, only the extra pairs are present.
QVariantMap lettersWith(std::initializer_list<std::pair<const char*, const char*>> extra,
                        bool capitals = true) {
    QVariantMap letters;
    if (capitals) {
        for (char c = 'A'; c <= 'Z'; ++c)
            letters.insert(QString(QLatin1Char(c)), QStringLiteral("0"));
    }
    for (const auto& [k, v] : extra)
        letters.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    return letters;
}

// Builds a submission answer holding the five keys the view model reads. The rank and the total
// default to 1 of 100, and the time text carries fractional seconds, which the verdicts rows show
// is needed.
docs::Map verdict(bool isAWord, qint64 value, qint64 rank = 1, qint64 total = 100) {
    return {{"isaword", isAWord},
            {"totalvalue", int64_t(value)},
            {"yourWordRank", int64_t(rank)},
            {"totalPossibleWords", int64_t(total)},
            {"time3", "2026-03-14T12:00:00.000Z"}};
}

// Answers every real submission with `answers[word]`; warm-ups stay unanswered.
void answerWords(LiveEnv& env, std::map<std::string, docs::Map> answers) {
    // The responder looks up the "word" of the payload; a call without data, or whose data is not
    // a map, falls back to an empty word.
    env.services.functions.respond(
        QStringLiteral("submitWordThree"),
        [answers = std::move(answers)](const std::optional<docs::Value>& data) {
            const docs::Map* payload = data ? data->map() : nullptr;
            const std::string word = payload ? docs::textOr(*payload, "word") : std::string();
            const auto it = answers.find(word);
            // A word with no entry in answers gets a default-constructed docs::Value rather than a
            // verdict.
            return FakeFunctions::Answer{it == answers.end() ? docs::Value() : docs::Value(it->second),
                                         std::nullopt};
        });
}

// Keeps only the submitWordThree calls whose map payload has purpose "wordsubmissionupdated". This
// drops the warm-up calls (purpose "warmup-functions") and calls without map data.
QList<FakeFunctions::Call> submissions(const LiveEnv& env) {
    QList<FakeFunctions::Call> out;
    for (const auto& call : env.services.functions.callsTo(QStringLiteral("submitWordThree"))) {
        if (call.data && call.data->map() &&
            docs::textOr(*call.data->map(), "purpose") == "wordsubmissionupdated")
            out.append(call);
    }
    return out;
}

} // namespace

// Each slot named X_data supplies the QTest rows that the slot X fetches with QFETCH.
class TestLiveCore : public QObject {
    Q_OBJECT
private slots:
    void newModelDefaults();
    void keyboard_data();
    void keyboard();
    void resetKeepsMapsAndRenewsIds();
    void viewModelConstruction_data();
    void viewModelConstruction();
    void keyboardRowsForFinishedGames();
    void warmUps_data();
    void warmUps();
    void listenerSlotHoldsOneListener_data();
    void listenerSlotHoldsOneListener();
    void percents_data();
    void percents();
    void verdicts_data();
    void verdicts();
    void submissionPayload();
    void stableOrderAndScore();
    void repeatCheckedBeforeEmpty_data();
    void repeatCheckedBeforeEmpty();
    void twoSubmissionsInFlight();
    void answerAfterItsStoredWordAddsNoCopy();
    void lateAnswerOfEarlierGameIgnored();
    void storedWordsRebuildLists();
    void storedWordsOfAnotherGameIgnored();
};

// The model's dates are compared against env.scheduler.now(), so the TestServices instance is
// created first and lives for the whole test.
void TestLiveCore::newModelDefaults() {
    TestServices env;
    const LexaroModel model;
    const QVariantMap disabled = allLettersDisabled();
    QCOMPARE(disabled.size(), 26);
    QVERIFY(model.row1.isEmpty() && model.row2.isEmpty() && model.row3.isEmpty());
    QCOMPARE(model.allLetters, disabled);
    QCOMPARE(model.allLettersForUse, disabled);
    QCOMPARE(model.gameAnalysisData.gameLetters, disabled);
    // The analysis lists start with one placeholder entry each, not empty.
    QCOMPARE(model.gameAnalysisData.topHundredWords.size(), 1);
    QCOMPARE(model.gameAnalysisData.uniqueWords.size(), 1);
    QVERIFY(!model.gameAnalysisData.isDone);
    QVERIFY(model.gameLoading);
    QCOMPARE(model.numberPlayers, 2);
    QCOMPARE(model.optedIn, QStringLiteral("true"));
    QCOMPARE(model.wordDefinition, QStringLiteral("Definition loading"));
    QCOMPARE(model.user.type, QStringLiteral("Anonymous"));
    QVERIFY(model.user.autoJoin);
    // The bare model uses 0.6; viewModelConstruction shows that LexaroVM replaces it with 0.7 or
    // with a stored preference.
    QCOMPARE(model.user.timeOfAlert, 0.6);
    QCOMPARE(model.user.accountAge, 1);
    QVERIFY(model.ratingObjSummary.newUser);
    QVERIFY(!model.ratingObjSummary.exists);
    const QDateTime now = env.scheduler.now();
    QCOMPARE(model.gameDate, now);
    // The ad-skip window runs from 600 s before now to 6,150,000 s after, about 71 days.
    QCOMPARE(model.skipAds.dateSkipped, now.addSecs(-600));
    QCOMPARE(model.skipAds.dateExpires, now.addSecs(6'150'000));
}

// When applied is false, setKeyboard must leave the whole model equal to the snapshot taken
// before. firstKey is the expected first key of row1.
void TestLiveCore::keyboard_data() {
    QTest::addColumn<QVariantMap>("letters");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("firstKey");
    QTest::newRow("every capital") << lettersWith({{"Q", "2"}, {"W", "doubled"}}) << true << "Q=2";
    // The lower-case q is an extra key that allLetters keeps as given, while the row uses capital
    // Q with status "1".
    QTest::newRow("capitals and lower-case keys") << lettersWith({{"q", "3"}, {"Q", "1"}}) << true << "Q=1";
    QTest::newRow("unknown status kept") << lettersWith({{"Q", "sparkly"}}) << true << "Q=sparkly";
    // A map lacking the capitals is rejected, even though it holds a letter.
    QTest::newRow("lower-case keys only") << QVariantMap{{"q", "3"}} << false << "Q=disabled";
    // Removing one capital (M) is enough to reject the whole map, although 25 capitals remain.
    QTest::newRow("one capital missing") << [] {
        auto m = lettersWith({});
        m.remove("M");
        return m;
    }() << false << "Q=disabled";
}

void TestLiveCore::keyboard() {
    QFETCH(QVariantMap, letters);
    QFETCH(bool, applied);
    QFETCH(QString, firstKey);
    LexaroModel model;
    // resetKeyboard fills the rows first, so the rejection rows compare against a populated
    // keyboard using the model's operator==.
    model.resetKeyboard();
    const LexaroModel before = model;
    model.setKeyboard(letters);
    if (!applied) {
        QVERIFY(model == before);
        return;
    }
    QCOMPARE(model.allLetters, letters);
    // The three rows hold 10 + 9 + 7 = 26 keys, one per capital; row1 starts with Q and row3 ends
    // with M.
    QCOMPARE(model.row1.size(), 10);
    QCOMPARE(model.row2.size(), 9);
    QCOMPARE(model.row3.size(), 7);
    QCOMPARE(statuses(model.row1).first(), firstKey);
    // M was not in the extra pairs, so it keeps the "0" that lettersWith gives every capital.
    QCOMPARE(statuses(model.row3).last(), QStringLiteral("M=0"));
}

// A reset draws every key as disabled but keeps allLetters as set. Each reset also hands out new
// key ids, while the statuses stay the same.
void TestLiveCore::resetKeepsMapsAndRenewsIds() {
    LexaroModel model;
    model.setKeyboard(lettersWith({{"A", "3"}}));
    model.resetKeyboard();
    // A is the first key of row2, and after the reset it shows "disabled" although allLetters
    // still maps it to "3".
    QCOMPARE(statuses(model.row2).first(), QStringLiteral("A=disabled"));
    QCOMPARE(model.allLetters.value("A").toString(), QStringLiteral("3"));
    const auto first = model.row1;
    model.resetKeyboard();
    QCOMPARE(statuses(model.row1), statuses(first));
    for (qsizetype i = 0; i < first.size(); ++i)
        QVERIFY(model.row1[i].id != first[i].id);
    // Key ids are 36 characters long.
    QCOMPARE(model.row1.first().id.size(), 36);
}

// Both an absent preference and a stored zero fall back to 0.7; any other stored value is used as
// given.
void TestLiveCore::viewModelConstruction_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("timeOfAlert");
    QTest::newRow("unset") << QVariant() << 0.7;
    QTest::newRow("zero") << QVariant(0.0) << 0.7;
    QTest::newRow("stored") << QVariant(1.5) << 1.5;
}

// Constructing LexaroVM must call no function and open no store listener. It only sets
// placeholders: one empty player name, one "loading" delta entry, and an ad-skip time 43,205 s (12
// h 5 s) before now.
void TestLiveCore::viewModelConstruction() {
    QFETCH(QVariant, stored);
    QFETCH(double, timeOfAlert);
    TestServices env;
    // The "unset" row writes nothing, so the preference is absent rather than null.
    if (stored.isValid())
        env.preferences.setValue(QStringLiteral("timeOfAlert"), stored);
    LexaroVM vm;
    QCOMPARE(vm.model().user.timeOfAlert, timeOfAlert);
    QCOMPARE(vm.playersInGame(), QStringList{QString()});
    QCOMPARE(vm.deltaArray().size(), 1);
    QCOMPARE(vm.deltaArray().first().gameID, QStringLiteral("loading"));
    QCOMPARE(vm.deltaArray().first().uid, QStringLiteral("loading"));
    QCOMPARE(vm.timeAdsSkipped(), env.scheduler.now().addSecs(-43'205));
    QVERIFY(env.functions.calls().isEmpty());
    QCOMPARE(env.store.activeListenerCount(), 0);
}

// keyboardRow1/2/3 build rows from a letter map passed in, for games already finished. Unlike
// setKeyboard, a map lacking a capital is not rejected.
void TestLiveCore::keyboardRowsForFinishedGames() {
    LiveEnv env;
    QVariantMap letters = lettersWith({{"S", "trippled"}});
    const auto row = env.vm.keyboardRow2(letters);
    QCOMPARE(statuses(row),
             (QStringList{"A=0", "S=trippled", "D=0", "F=0", "G=0", "H=0", "J=0", "K=0", "L=0"}));
    // Two calls with the same map give equal statuses but different key ids.
    QVERIFY(ids(env.vm.keyboardRow2(letters)) != ids(row));
    // A stored result may lack a letter: it is drawn as unusable.
    letters.remove("Q");
    QCOMPARE(statuses(env.vm.keyboardRow1(letters)).first(), QStringLiteral("Q=disabled"));
    // Row3 still has its 7 keys although Q is missing from the map.
    QCOMPARE(env.vm.keyboardRow3(letters).size(), 7);
}

// log lists the lines one failed first warm-up writes: the code name and an empty message for the
// functions' own error domain, and nothing for any other domain.
void TestLiveCore::warmUps_data() {
    QTest::addColumn<QString>("firstDomain"); // empty: the first warm-up succeeds
    QTest::addColumn<QStringList>("log");
    QTest::newRow("success") << QString() << QStringList();
    QTest::newRow("own domain error") << platform::kFunctionsErrorDomain << QStringList{"UNAVAILABLE", ""};
    QTest::newRow("other domain error") << QStringLiteral("Transport") << QStringList();
}

// Each warmUpFunctions call sends getTime and one submitWordThree right away. Its second
// submitWordThree waits for the first to answer, so two calls give 2 submissions before the
// answers and 4 after.
void TestLiveCore::warmUps() {
    QFETCH(QString, firstDomain);
    QFETCH(QStringList, log);
    LiveEnv env;
    auto& fn = env.services.functions;
    env.vm.warmUpFunctions();
    env.vm.warmUpFunctions();
    QCOMPARE(fn.callsTo("getTime").size(), 2);
    QCOMPARE(fn.callsTo("submitWordThree").size(), 2);
    // The follow-up goes out only once the first has answered.
    settle();
    QCOMPARE(fn.callsTo("submitWordThree").size(), 2);
    // Each pass resolves one of the two outstanding first warm-ups, either with an empty map or
    // with code 14 in the row's domain.
    for (int i = 0; i < 2; ++i) {
        if (firstDomain.isEmpty())
            QVERIFY(fn.completePending("submitWordThree", docs::Map{}));
        else
            QVERIFY(
                fn.failPending("submitWordThree", FakeFunctions::error(14, "UNAVAILABLE", {}, firstDomain)));
    }
    settle();
    const auto calls = fn.callsTo("submitWordThree");
    // The follow-ups go out in every row, whether the first warm-up succeeded or failed.
    QCOMPARE(calls.size(), 4);
    for (const auto& call : calls)
        QCOMPARE(*call.data, docs::Value(docs::Map{{"purpose", "warmup-functions"}}));
    QCOMPARE(std::string("warmup-functions").size(), 16u);
    // Both failed first warm-ups log, so the expected lines appear twice. The follow-ups stay
    // pending and add nothing.
    QCOMPARE(env.services.log, log + log);
}

// kind selects the call that starts a listener, and target is the store path it must watch.
// userData and timeWatchedAd both watch users/u1, the first without being given an id.
void TestLiveCore::listenerSlotHoldsOneListener_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("target");
    QTest::newRow("results") << "results"
                             << "games2/g1";
    QTest::newRow("rating changes") << "ratingChanges"
                                    << "testRatingDelta/g1";
    QTest::newRow("rating outcome") << "ratingOutcome"
                                    << "newleaderboardusers/u2/games/g1";
    QTest::newRow("analysis") << "analysis"
                              << "users/u2/analysis/g1";
    QTest::newRow("stored words") << "words"
                                  << "users/u1/games2/g1/words";
    QTest::newRow("join marker") << "optIn"
                                 << "games2/g1/roundscores/u1";
    QTest::newRow("player record") << "userData"
                                   << "users/u1";
    QTest::newRow("ad-free time") << "timeWatchedAd"
                                  << "users/u1";
}

// Starting the same kind twice must replace the first listener, leaving exactly one on the target
// and one in the whole store.
void TestLiveCore::listenerSlotHoldsOneListener() {
    QFETCH(QString, kind);
    QFETCH(QString, target);
    LiveEnv env;
    auto& vm = env.vm;
    // std::map::at throws for a kind that has no entry, so a mistyped row fails loudly.
    const std::map<QString, std::function<void()>> start{
        {"results", [&] { vm.getGameResults("g1", "u2"); }},
        {"ratingChanges", [&] { vm.listenRatingChanges("g1"); }},
        {"ratingOutcome", [&] { vm.getRatingForGame("g1", "u2"); }},
        {"analysis", [&] { vm.getGameAnalysis("g1", "u2"); }},
        {"words", [&] { vm.listenWordsPlayed("g1"); }},
        {"optIn", [&] { vm.listenOptIn("g1"); }},
        {"userData", [&] { vm.getUserData(); }},
        {"timeWatchedAd", [&] { vm.listenTimeWatchedAd("u1"); }},
    };
    start.at(kind)();
    start.at(kind)();
    settle();
    QCOMPARE(env.services.store.activeListenerCount(target), 1);
    QCOMPARE(env.services.store.activeListenerCount(), 1);
}

// wordPercent rounds up: 3 of 250 is 1.2 and gives 2. 7 of 100 must give exactly 7, with no
// floating-point drift to 8. A zero rank, or a total of zero or below, gives 0. The largest qint64
// rank of 1 gives that same maximum, so rank * 100 must not overflow.
void TestLiveCore::percents_data() {
    QTest::addColumn<qint64>("rank");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("percent");
    QTest::newRow("3 of 250") << qint64(3) << qint64(250) << qint64(2);
    QTest::newRow("50 of 200") << qint64(50) << qint64(200) << qint64(25);
    QTest::newRow("7 of 100, exact in integers") << qint64(7) << qint64(100) << qint64(7);
    QTest::newRow("rank 0") << qint64(0) << qint64(250) << qint64(0);
    QTest::newRow("total 0") << qint64(5) << qint64(0) << qint64(0);
    QTest::newRow("negative total") << qint64(5) << qint64(-4) << qint64(0);
    QTest::newRow("rank 1 of 1") << qint64(1) << qint64(1) << qint64(100);
    QTest::newRow("huge rank") << std::numeric_limits<qint64>::max() << qint64(1)
                               << std::numeric_limits<qint64>::max();
}

void TestLiveCore::percents() {
    QFETCH(qint64, rank);
    QFETCH(qint64, total);
    QFETCH(qint64, percent);
    QCOMPARE(LexaroVM::wordPercent(rank, total), percent);
}

// The bool and points columns describe wordFeedbackInfo after the answer. played is the resulting
// list of played words, and log holds the lines written after the submission.
void TestLiveCore::verdicts_data() {
    QTest::addColumn<docs::Value>("answer");
    QTest::addColumn<QString>("errorDomain"); // empty: no error
    QTest::addColumn<bool>("showAlert");
    QTest::addColumn<bool>("isAWord");
    QTest::addColumn<bool>("zeroPoint");
    QTest::addColumn<qint64>("points");
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<QStringList>("log");

    const QString own = platform::kFunctionsErrorDomain;
    // without and with copy a verdict map and drop or replace one key, so each row breaks exactly
    // one field.
    auto without = [](docs::Map m, const char* key) {
        m.erase(key);
        return docs::Value(m);
    };
    auto with = [](docs::Map m, const char* key, docs::Value v) {
        m[key] = std::move(v);
        return docs::Value(m);
    };
    // 5 points at rank 3 of 250 add the word in lower case as "cat:5" with percent 2 (1.2 rounded
    // up), and log the game id.
    QTest::newRow("accepted") << docs::Value(verdict(true, 5, 3, 250)) << QString() << true << true << false
                              << qint64(5) << QStringList{"cat:5"} << QStringList{"gameID1! g1"};
    // Zero points still count as a word and show the alert with the zero-point flag, but add
    // nothing to the played list.
    QTest::newRow("zero points") << docs::Value(verdict(true, 0)) << QString() << true << true << true
                                 << qint64(0) << QStringList() << QStringList();
    // isaword false wins over the 5 points: the alert shows a non-word and nothing is added.
    QTest::newRow("not a word with points") << docs::Value(verdict(false, 5)) << QString() << true << false
                                            << false << qint64(0) << QStringList() << QStringList();
    // Negative points are shown as a non-word, the same as isaword false.
    QTest::newRow("negative points") << docs::Value(verdict(true, -2)) << QString() << true << false << false
                                     << qint64(0) << QStringList() << QStringList();
    // A text "true" is not a Boolean, so the word is treated as not a word, although the alert
    // still shows.
    QTest::newRow("isaword of another type") << with(verdict(true, 5), "isaword", "true") << QString() << true
                                             << false << false << qint64(0) << QStringList() << QStringList();
    // A time3 text without fractional seconds makes the whole answer unusable: no alert and no
    // word.
    QTest::newRow("time without fraction")
        << with(verdict(true, 5), "time3", "2026-03-14T12:00:00Z") << QString() << false << false << false
        << qint64(0) << QStringList() << QStringList();
    QTest::newRow("time missing") << without(verdict(true, 5), "time3") << QString() << false << false
                                  << false << qint64(0) << QStringList() << QStringList();
    // An answer that is a list rather than a map is ignored in the same way.
    QTest::newRow("answer not a map") << docs::Value(docs::List{}) << QString() << false << false << false
                                      << qint64(0) << QStringList() << QStringList();
    // An error of the functions' own domain logs its code number, code name and message; an error
    // from another domain logs nothing.
    QTest::newRow("own domain error") << docs::Value() << own << false << false << false << qint64(0)
                                      << QStringList() << QStringList{"13", "INTERNAL", "bad board"};
    QTest::newRow("other domain error") << docs::Value() << QStringLiteral("Transport") << false << false
                                        << false << qint64(0) << QStringList() << QStringList();
}

// The submit button animates from submitWord until the answer or error is handled, and stops in
// every row. alertText stays empty in all of them, and the feedback word is the typed "Cat" only
// when the alert shows.
void TestLiveCore::verdicts() {
    QFETCH(docs::Value, answer);
    QFETCH(QString, errorDomain);
    QFETCH(bool, showAlert);
    QFETCH(bool, isAWord);
    QFETCH(bool, zeroPoint);
    QFETCH(qint64, points);
    QFETCH(QStringList, played);
    QFETCH(QStringList, log);
    LiveEnv env;
    env.startRunningGame("g1");
    // Clearing the log drops what starting the game wrote, so only lines from the submission are
    // compared.
    env.services.log.clear();
    env.vm.submitWord("Cat");
    QVERIFY(env.model().submitButtonIsAnimated);
    if (errorDomain.isEmpty())
        QVERIFY(env.services.functions.completePending("submitWordThree", answer));
    else
        QVERIFY(env.services.functions.failPending(
            "submitWordThree", FakeFunctions::error(13, "INTERNAL", "bad board", errorDomain)));
    settle();
    const auto& feedback = env.model().wordFeedbackInfo;
    QCOMPARE(feedback.showAlert, showAlert);
    QCOMPARE(feedback.word, showAlert ? QStringLiteral("Cat") : QString());
    QCOMPARE(feedback.isAWord, isAWord);
    QCOMPARE(feedback.zeroPointWord, zeroPoint);
    QCOMPARE(feedback.points, points);
    QCOMPARE(feedback.alertText, QString());
    QCOMPARE(playedWords(env.model()), played);
    QVERIFY(!env.model().submitButtonIsAnimated);
    QCOMPARE(env.services.log, log);
    if (!played.isEmpty())
        QCOMPARE(env.model().playedGamesArray.first().percent, 2);
}

// The second submission carries seven keys and the word in lower case. answerarray lists the words
// played so far, and answerarrayAll lists them with value, percent and rank, where rank 7 of 100
// gives percent 7. The time read from time3 is written back in whole seconds.
void TestLiveCore::submissionPayload() {
    LiveEnv env;
    env.startRunningGame("g1");
    env.vm.submitWord("Cat");
    QVERIFY(env.services.functions.completePending("submitWordThree", verdict(true, 4, 7, 100)));
    settle();
    env.vm.submitWord("DOG");
    const auto calls = submissions(env);
    QCOMPARE(calls.size(), 2);
    const docs::Map& payload = *calls[1].data->map();
    QCOMPARE(payload.size(), 7u);
    QCOMPARE(docs::textOr(payload, "word"), std::string("dog"));
    QCOMPARE(docs::textOr(payload, "premium"), std::string("premium"));
    QCOMPARE(*docs::find(payload, "answerarray"), docs::Value(docs::List{"cat"}));
    const docs::List& all = *docs::listAt(payload, "answerarrayAll");
    QCOMPARE(all.size(), 1u);
    const docs::Map& entry = *all[0].map();
    QCOMPARE(docs::integerOr(entry, "value"), 4);
    QCOMPARE(docs::integerOr(entry, "wordPercent"), 7);
    QCOMPARE(docs::integerOr(entry, "yourWordRank"), 7);
    QCOMPARE(docs::textOr(entry, "word"), std::string("cat"));
    QCOMPARE(docs::textOr(entry, "time"), std::string("2026-03-14T12:00:00Z"));
}

// Each word is answered as soon as it is submitted. After each answer, every played entry carries
// an id that the previous list did not use.
void TestLiveCore::stableOrderAndScore() {
    LiveEnv env;
    env.startRunningGame("g1");
    answerWords(env, {{"aa", verdict(true, 4)},
                      {"bb", verdict(true, 9)},
                      {"cc", verdict(true, 4)},
                      {"dd", verdict(true, 2)}});
    QList<QUuid> previousIds;
    for (const char* word : {"aa", "bb", "cc", "dd"}) {
        env.vm.submitWord(QString::fromLatin1(word));
        settle();
        for (const auto& entry : env.model().playedGamesArray)
            QVERIFY(!previousIds.contains(entry.id));
        previousIds.clear();
        for (const auto& entry : env.model().playedGamesArray)
            previousIds.append(entry.id);
    }
    // Entries are sorted by points from high to low, and ties keep their submission order, so aa
    // comes before cc.
    QCOMPARE(playedWords(env.model()), (QStringList{"bb:9", "aa:4", "cc:4", "dd:2"}));
    // The score adds only the three best words, 9 + 4 + 4 = 17; dd's 2 points are left out.
    QCOMPARE(env.model().score, 17);
    QCOMPARE(env.model().topThreeWords, (QStringList{"bb", "aa", "cc"}));
    QCOMPARE(env.model().allWordsPlayedStrings, (QStringList{"bb", "aa", "cc", "dd"}));
    QCOMPARE(env.model().allWordsPlayedAsFormattedObjects.size(), 4);
}

// A null stored value means no stored word, while "" is a stored word that is empty. The typed
// word is checked for a repeat, ignoring case, before the empty check, so an empty word over an
// empty stored word counts as a repeat.
void TestLiveCore::repeatCheckedBeforeEmpty_data() {
    QTest::addColumn<QString>("stored"); // a stored word of the current game, if any
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("repeat");
    QTest::newRow("repeat, other case")
        << "cat"
        << "Cat" << QStringList{"Word already played!", "Word already played!"} << true;
    QTest::newRow("empty word") << QString() << QString() << QStringList{"Enter a word!"} << false;
    QTest::newRow("empty word over an empty stored word")
        << "" << QString() << QStringList{"Word already played!", "Word already played!"} << true;
}

void TestLiveCore::repeatCheckedBeforeEmpty() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QStringList, log);
    QFETCH(bool, repeat);
    LiveEnv env;
    env.startRunningGame("g1");
    // isNull separates the "empty word" row (no document) from the row whose stored word is "".
    if (!stored.isNull()) {
        env.services.store.setDocument("users/u1/games2/g1/words/w1",
                                       {{"word", stored.toStdString()}, {"totalvalue", 3}});
        settle();
        QCOMPARE(env.model().playedGamesArray.size(), 1);
    }
    env.services.log.clear();
    QSignalSpy changes(&env.vm, &LexaroVM::modelChanged);
    // Neither a repeat nor an empty word sends a submission. A repeat emits modelChanged once and
    // shows "Repeat!"; an empty word emits nothing.
    env.vm.submitWord(typed);
    QCOMPARE(env.services.log, log);
    QVERIFY(submissions(env).isEmpty());
    QCOMPARE(changes.size(), repeat ? 1 : 0);
    QCOMPARE(env.model().wordFeedbackInfo.showAlert, repeat);
    QCOMPARE(env.model().wordFeedbackInfo.alertText, repeat ? QStringLiteral("Repeat!") : QString());
    QCOMPARE(env.model().wordFeedbackInfo.word, QString());
}

// Both words are sent before either answer arrives. The button stops animating on the first answer
// although the second is still pending.
void TestLiveCore::twoSubmissionsInFlight() {
    LiveEnv env;
    env.startRunningGame("g1");
    env.vm.submitWord("cat");
    env.vm.submitWord("dog");
    QCOMPARE(submissions(env).size(), 2);
    // Both were sent with the same (empty) played words; the answers cross.
    QVERIFY(env.services.functions.completePending("submitWordThree", verdict(true, 5)));
    settle();
    QVERIFY(!env.model().submitButtonIsAnimated);
    QVERIFY(env.services.functions.completePending("submitWordThree", verdict(true, 8)));
    settle();
    // The second answer has more points, so dog sorts ahead of cat; the score is 8 + 5 = 13.
    QCOMPARE(playedWords(env.model()), (QStringList{"dog:8", "cat:5"}));
    QCOMPARE(env.model().score, 13);
    env.vm.submitWord("eel");
    // The next submission lists both words in the model's order.
    QCOMPARE(*docs::find(*submissions(env).last().data->map(), "answerarray"),
             docs::Value(docs::List{"dog", "cat"}));
}

// The stored document for cat arrives before the function's answer. The answer must not add a
// second cat, so the score stays 5 while the feedback still reports a word.
void TestLiveCore::answerAfterItsStoredWordAddsNoCopy() {
    LiveEnv env;
    env.startRunningGame("g1");
    env.vm.submitWord("Cat");
    env.services.store.setDocument("users/u1/games2/g1/words/cat", {{"word", "cat"}, {"totalvalue", 5}});
    settle();
    QVERIFY(env.services.functions.completePending("submitWordThree", verdict(true, 5)));
    settle();
    QCOMPARE(playedWords(env.model()), QStringList{"cat:5"});
    QCOMPARE(env.model().score, 5);
    QVERIFY(env.model().wordFeedbackInfo.isAWord);
}

void TestLiveCore::lateAnswerOfEarlierGameIgnored() {
    LiveEnv env;
    env.startRunningGame("g1");
    env.vm.submitWord("cat");
    // Moving the clock on and storing game g2 makes g2 the running game before the answer for g1
    // arrives.
    env.services.scheduler.advance(1000);
    env.services.store.setDocument("games2/g2", gameDocument("g2", env.services.scheduler.now()));
    settle();
    QCOMPARE(env.model().gameID, QStringLiteral("g2"));
    // The late answer of g1 adds no word, no score and no alert, but still stops the button
    // animating.
    QVERIFY(env.services.functions.completePending("submitWordThree", verdict(true, 9)));
    settle();
    QVERIFY(env.model().playedGamesArray.isEmpty());
    QCOMPARE(env.model().score, 0);
    QVERIFY(!env.model().wordFeedbackInfo.showAlert);
    QVERIFY(!env.model().submitButtonIsAnimated);
}

// Stored word documents rebuild the played list. A word that is not text becomes blank with 0
// points, and a text totalvalue counts as 0. Rank 9 of 200 is 4.5 and gives 5; rank 0 gives 0. The
// stored case of "Zed" is kept, and the score is 7 + 3 + 0 = 10.
void TestLiveCore::storedWordsRebuildLists() {
    LiveEnv env;
    env.startRunningGame("g1");
    QSignalSpy changes(&env.vm, &LexaroVM::modelChanged);
    // An empty snapshot leaves the lists alone.
    env.vm.listenWordsPlayed("g1");
    settle();
    QCOMPARE(changes.size(), 0);
    env.services.store.setDocument("users/u1/games2/g1/words/a",
                                   {{"word", "Zed"}, {"totalvalue", 3}, {"yourWordRank", 0}});
    env.services.store.setDocument(
        "users/u1/games2/g1/words/b",
        {{"word", "cab"}, {"totalvalue", 7}, {"yourWordRank", 9}, {"totalPossibleWords", 200}});
    env.services.store.setDocument("users/u1/games2/g1/words/c",
                                   {{"word", 12}, {"totalvalue", "7"}, {"yourWordRank", 1}});
    settle();
    QCOMPARE(playedWords(env.model()), (QStringList{"cab:7", "Zed:3", ":0"}));
    QCOMPARE(env.model().playedGamesArray[0].percent, 5);
    QCOMPARE(env.model().playedGamesArray[1].percent, 0);
    // No "totalPossibleWords": one possible word.
    QCOMPARE(env.model().playedGamesArray[2].percent, 100);
    QCOMPARE(env.model().score, 10);
    QVERIFY(!env.model().wordFeedbackInfo.showAlert);
}

// Words stored for g1 are dropped while g2 is running, even though a listener on g1 was started.
void TestLiveCore::storedWordsOfAnotherGameIgnored() {
    LiveEnv env;
    env.startRunningGame("g2");
    env.vm.listenWordsPlayed("g1");
    env.services.store.setDocument("users/u1/games2/g1/words/a", {{"word", "old"}, {"totalvalue", 3}});
    settle();
    QVERIFY(env.model().playedGamesArray.isEmpty());
    QCOMPARE(env.model().score, 0);
}

LEXARO_TEST_MAIN(TestLiveCore)
#include "tst_livecore.moc"
