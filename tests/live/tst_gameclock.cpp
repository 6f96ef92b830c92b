// The game clock: the newest game against the server's time, the two counters, the end of a game,
// the join marker and the players online.

#include "tests/live/LiveFixture.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

using namespace lexaro::test;

namespace {

// Gathers the key statuses in row order: row1, then row2, then row3.
QStringList keyStatuses(const LexaroModel& m) {
    QStringList out;
    for (const auto* row : {&m.row1, &m.row2, &m.row3})
        for (const auto& key : *row)
            out.append(key.status);
    return out;
}

// True only when there are exactly 26 keys and every one of them is "disabled".
bool boardDisabled(const LexaroModel& m) {
    const QStringList statuses = keyStatuses(m);
    return statuses.size() == 26 && statuses.count(QStringLiteral("disabled")) == 26;
}

// An answer to submitWordThree that accepts the word and gives it `value` points.
docs::Map accepted(qint64 value) {
    return {{"isaword", true},
            {"totalvalue", int64_t(value)},
            {"yourWordRank", 1},
            {"totalPossibleWords", 10},
            {"time3", "2026-03-14T12:00:00.000Z"}};
}

} // namespace

class TestGameClock : public QObject {
    Q_OBJECT
private slots:
    void listenResetsThePhase();
    void elapsedDecidesThePhase_data();
    void elapsedDecidesThePhase();
    void runningGameSetsBoardAndListeners();
    void unusableGameDocumentIgnored_data();
    void unusableGameDocumentIgnored();
    void unusableTimeAnswerIgnored_data();
    void unusableTimeAnswerIgnored();
    void resyncFollowsServerTime();
    void gameEndsWithoutScore();
    void gameEndsWithScoreThenResultsOpen();
    void calculatingWithoutPlayerLoadsNoResults();
    void lateTimeAnswerForOlderSnapshotIgnored();
    void autoJoinClosesPostGame_data();
    void autoJoinClosesPostGame();
    void emptyGameIdStartsNoJoinMarker();
    void joinMarker_data();
    void joinMarker();
    void playersOnline();
};

void TestGameClock::listenResetsThePhase() {
    LiveEnv env;
    // Both values are set before listening, so the test can show that listenLatestGame resets
    // them.
    env.vm.setMoveToPostGameStats(true);
    env.vm.setOptedIn("loading");
    QSignalSpy changes(&env.vm, &LexaroVM::modelChanged);
    env.vm.listenLatestGame();
    // The listen call alone, with no delivery yet, must raise exactly five model changes.
    QCOMPARE(changes.size(), 5);
    const LexaroModel& m = env.model();
    QVERIFY(boardDisabled(m));
    QVERIFY(m.gameLoading);
    QCOMPARE(m.numberPlayers, 0);
    QVERIFY(!m.moveToPostGameStats);
    QCOMPARE(m.optedIn, QStringLiteral("true"));
    QCOMPARE(m.allLetters, allLettersDisabled());
    QCOMPARE(env.services.store.activeListenerCount("games2"), 1);
}

void TestGameClock::elapsedDecidesThePhase_data() {
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<qint64>("gameTime");  // gameTimeRemaining after the answer
    QTest::addColumn<qint64>("afterTick"); // gameTimeRemaining or betweenTimeRemaining after one tick
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("loading");
    // 10.4 s after the start the count shows 74 and one tick later 73. At exactly 84.0 s the game
    // still runs with 1 s left, while at 84.001 s it is already between games.
    QTest::newRow("10.4 s") << 10'400 << qint64(74) << qint64(73) << true << false;
    QTest::newRow("84.0 s still running") << 84'000 << qint64(1) << qint64(0) << true << false;
    QTest::newRow("84.001 s between games") << 84'001 << qint64(0) << qint64(34) << false << false;
    QTest::newRow("100.7 s") << 100'700 << qint64(0) << qint64(18) << false << false;
    // At 121.5 s the between count goes below zero without the game loading. Loading turns on only
    // past 125.0 s, as the last row shows.
    QTest::newRow("121.5 s") << 121'500 << qint64(0) << qint64(-2) << false << false;
    QTest::newRow("125.0 s not overdue") << 125'000 << qint64(0) << qint64(-6) << false << false;
    QTest::newRow("125.5 s overdue") << 125'500 << qint64(0) << qint64(-6) << false << true;
}

void TestGameClock::elapsedDecidesThePhase() {
    QFETCH(int, elapsedMs);
    QFETCH(qint64, gameTime);
    QFETCH(qint64, afterTick);
    QFETCH(bool, running);
    QFETCH(bool, loading);
    LiveEnv env;
    auto& clock = env.services.scheduler;
    // The game starts elapsedMs before the fake clock's now, and the fake server's time matches
    // the clock.
    env.services.store.setDocument("games2/g1", gameDocument("g1", clock.now().addMSecs(-elapsedMs)));
    env.vm.listenLatestGame();
    settle();
    const LexaroModel& m = env.model();
    QCOMPARE(m.gameLoading, loading);
    QCOMPARE(m.gameTimeRemaining, gameTime);
    // The between-games count is 0 right after the answer in every row; it only shows after the
    // first tick.
    QCOMPARE(m.betweenTimeRemaining, 0);
    QCOMPARE(boardDisabled(m), !running);
    // Exactly one timer runs after the answer, whether the game is running or between games.
    QCOMPARE(clock.activeTimerCount(), 1);
    clock.advance(1000);
    QCOMPARE(running ? m.gameTimeRemaining : m.betweenTimeRemaining, afterTick);
    // A counter at or below zero stops its timer at that tick.
    QCOMPARE(clock.activeTimerCount(), afterTick <= 0 ? 0 : 1);
    // A running game logs its own ID once, and a game past its duration logs the overdue line
    // once.
    QCOMPARE(env.logCount(running ? QStringLiteral("g1") : QStringLiteral("greater than game duration!")), 1);
}

void TestGameClock::runningGameSetsBoardAndListeners() {
    LiveEnv env;
    // Q holds an integer and W a text, to show that both kinds become key statuses.
    env.services.store.setDocument("games2/g1", gameDocument("g1", env.services.scheduler.now().addSecs(-5),
                                                             {{"Q", 2}, {"W", "doubled"}}));
    env.services.store.mergeDocument("games2/g1", {{"optIn", true}});
    env.vm.listenLatestGame();
    settle();
    const LexaroModel& m = env.model();
    QCOMPARE(m.gameID, QStringLiteral("g1"));
    // The first row opens with Q and W, so it reads "2", "doubled" and then the default "0"; the
    // integer shows as text.
    QCOMPARE(keyStatuses(m).mid(0, 3), (QStringList{"2", "doubled", "0"}));
    QCOMPARE(m.allLetters.value("Q").toString(), QStringLiteral("2"));
    // The stored map as it is, integers included.
    QCOMPARE(m.allLettersForUse.value("Q").toLongLong(), 2);
    QCOMPARE(m.gameDate, env.services.scheduler.now().addSecs(-5));
    QVERIFY(env.services.log.contains("opted in: true"));
    // A running game with a signed-in player opens three listeners: the player's words, players
    // online and the player's join marker.
    QCOMPARE(env.services.store.activeListenerCount("users/u1/games2/g1/words"), 1);
    QCOMPARE(env.services.store.activeListenerCount("lastonline"), 1);
    QCOMPARE(env.services.store.activeListenerCount("games2/g1/roundscores/u1"), 1);
    const auto warmUps = env.services.functions.callsTo("submitWordThree");
    QCOMPARE(warmUps.size(), 1);
    // Exactly one warm-up submission is sent, carrying only its purpose.
    QCOMPARE(*warmUps[0].data, docs::Value(docs::Map{{"purpose", "warmup-latest-games"}}));
    QCOMPARE(std::string("warmup-latest-games").size(), 19u);
}

void TestGameClock::unusableGameDocumentIgnored_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<docs::Value>("value"); // null: the key is removed
    QTest::addColumn<int>("warmUps");
    QTest::newRow("no letters") << "allletters" << docs::Value() << 1;
    QTest::newRow("letters not a map") << "allletters" << docs::Value("ABC") << 1;
    QTest::newRow("letter holding a real") << "allletters" << docs::Value(docs::Map{{"A", 1.0}}) << 1;
    // A document without the ordering field never reaches the newest-game query.
    QTest::newRow("no date") << "date" << docs::Value() << 0;
    QTest::newRow("date as text") << "date" << docs::Value("2026-03-14T12:00:00.000Z") << 1;
}

void TestGameClock::unusableGameDocumentIgnored() {
    QFETCH(QString, key);
    QFETCH(docs::Value, value);
    QFETCH(int, warmUps);
    LiveEnv env;
    // The listener opens on an empty store, so the broken document is the first one it sees.
    env.vm.listenLatestGame();
    settle();
    docs::Map game = gameDocument("g1", env.services.scheduler.now().addSecs(-5));
    if (value.isNull())
        game.erase(key.toStdString());
    else
        game[key.toStdString()] = value;
    // A copy, so that the whole model can be compared after the delivery.
    const LexaroModel before = env.model();
    env.services.store.setDocument("games2/g1", game);
    settle();
    // A rejected document changes nothing in the model and never asks the server for the time.
    QVERIFY(env.model() == before);
    QCOMPARE(env.services.functions.callsTo("submitWordThree").size(), warmUps);
    QVERIFY(env.services.functions.callsTo("getTime").isEmpty());
}

void TestGameClock::unusableTimeAnswerIgnored_data() {
    QTest::addColumn<docs::Value>("answer");
    QTest::addColumn<QString>("errorDomain");
    QTest::addColumn<QStringList>("log");
    // Time answers without fractional seconds, or answers that are not maps, are dropped without
    // any log.
    QTest::newRow("no fraction") << docs::Value(docs::Map{{"time3", "2026-03-14T12:00:00Z"}}) << QString()
                                 << QStringList();
    QTest::newRow("not a map") << docs::Value("2026-03-14T12:00:00.000Z") << QString() << QStringList();
    // An error from the functions domain logs five lines, ending with the code, the status and an
    // empty detail; an error from any other domain logs only the first line.
    QTest::newRow("own domain error") << docs::Value() << platform::kFunctionsErrorDomain
                                      << QStringList{"error here", "error here2", "14", "UNAVAILABLE", ""};
    QTest::newRow("other domain error")
        << docs::Value() << QStringLiteral("Transport") << QStringList{"error here"};
}

void TestGameClock::unusableTimeAnswerIgnored() {
    QFETCH(docs::Value, answer);
    QFETCH(QString, errorDomain);
    QFETCH(QStringList, log);
    LiveEnv env;
    // The time request is held, so the test chooses how it is answered.
    env.services.functions.hold("getTime");
    env.services.store.setDocument("games2/g1", gameDocument("g1", env.services.scheduler.now().addSecs(-5)));
    env.vm.listenLatestGame();
    settle();
    // Cleared so that only lines logged by the answer are compared.
    env.services.log.clear();
    const LexaroModel before = env.model();
    if (errorDomain.isEmpty())
        QVERIFY(env.services.functions.completePending("getTime", answer));
    else
        QVERIFY(env.services.functions.failPending("getTime",
                                                   FakeFunctions::error(14, "UNAVAILABLE", {}, errorDomain)));
    settle();
    QVERIFY(env.model() == before);
    // The game stays loading with no timer, waiting for a usable time.
    QVERIFY(env.model().gameLoading);
    QCOMPARE(env.services.scheduler.activeTimerCount(), 0);
    QCOMPARE(env.services.log, log);
}

void TestGameClock::resyncFollowsServerTime() {
    LiveEnv env;
    env.startRunningGame("g1", 80);
    // A game started 80 s ago has 5 s left.
    QCOMPARE(env.model().gameTimeRemaining, 5);
    // The server runs two seconds ahead: the even tick's re-synchronisation shortens the count.
    env.serverOffsetMs = 2000;
    QList<qint64> seen;
    for (int i = 0; i < 3; ++i) {
        env.services.scheduler.advance(1000);
        seen.append(env.model().gameTimeRemaining);
        settle();
    }
    // Reads are taken before each settle, so the values show the state right after each tick.
    QCOMPARE(seen, (QList<qint64>{4, 1, 0}));
    QCOMPARE(env.services.scheduler.activeTimerCount(), 0);
    QVERIFY(boardDisabled(env.model()));
}

void TestGameClock::gameEndsWithoutScore() {
    LiveEnv env;
    // Started 82 s ago, the game has 3 s left, so three ticks end it.
    env.startRunningGame("g1", 82);
    env.services.scheduler.advance(3000);
    settle();
    const LexaroModel& m = env.model();
    QCOMPARE(m.gameTimeRemaining, 0);
    QVERIFY(boardDisabled(m));
    QVERIFY(!m.isCalculatingGameStats);
    QCOMPARE(m.score, 0);
    // With a score of 0 the end logs "nope 0" and starts no results calculation.
    QCOMPARE(env.logCount("nope 0"), 1);
    QVERIFY(!m.moveToPostGameStats);
}

void TestGameClock::gameEndsWithScoreThenResultsOpen() {
    LiveEnv env;
    env.startRunningGame("g1", 80);
    // The word is accepted with 7 points, so the game ends with a score.
    env.vm.submitWord("zebra");
    QVERIFY(env.services.functions.completePending("submitWordThree", accepted(7)));
    settle();
    QCOMPARE(env.model().score, 7);
    env.services.scheduler.advance(5000);
    settle();
    QCOMPARE(env.logCount("score above 0!!!! 7"), 1);
    // At the end the score resets while topThreeWords still holds the played word and the results
    // calculation starts.
    QCOMPARE(env.model().score, 0);
    QVERIFY(env.model().playedGamesArray.isEmpty());
    QVERIFY(env.model().allWordsPlayedAsFormattedObjects.isEmpty());
    QCOMPARE(env.model().topThreeWords, QStringList{"zebra"});
    QVERIFY(env.model().isCalculatingGameStats);
    QVERIFY(!env.model().moveToPostGameStats);
    // The host writes the results into the game's own document two seconds later.
    env.services.scheduler.advance(2000);
    docs::Map letters;
    for (char c = 'A'; c <= 'Z'; ++c)
        letters[std::string(1, c)] = "0";
    env.services.store.mergeDocument(
        "games2/g1",
        {{"allranks", docs::List{docs::Map{{"uid", "u1"}, {"rank", 2}, {"gameLetters", letters}}}}});
    settle();
    const LexaroModel& m = env.model();
    // The ranks written into the game document close the calculation and open the post-game
    // screen, with place 2 taken from the player's rank.
    QVERIFY(m.moveToPostGameStats);
    QVERIFY(!m.isCalculatingGameStats);
    QCOMPARE(m.summaryObj.place, 2);
    QCOMPARE(m.allRanksArray.size(), 1);
    QCOMPARE(env.vm.playersInGame(), QStringList{QString()});
    QCOMPARE(env.services.scheduler.activeTimerCount(), 1);
    env.services.scheduler.advance(1000);
    // 88 s after the game's start, the between-games count reads 32.
    QCOMPARE(m.betweenTimeRemaining, 32);
}

void TestGameClock::calculatingWithoutPlayerLoadsNoResults() {
    // No player is signed in, so no results are loaded for anyone.
    LiveEnv env(false);
    // Started 83 s ago, the game ends after 2 s.
    env.startRunningGame("g1", 83);
    env.vm.submitWord("zebra");
    QVERIFY(env.services.functions.completePending("submitWordThree", accepted(7)));
    settle();
    env.services.scheduler.advance(2000);
    settle();
    QVERIFY(env.model().isCalculatingGameStats);
    env.services.store.mergeDocument("games2/g1", {{"allranks", docs::List{}}});
    settle();
    QVERIFY(!env.model().isCalculatingGameStats);
    // Even an empty ranks list ends the calculation and closes the game document's listener.
    QCOMPARE(env.services.store.activeListenerCount("games2/g1"), 0);
}

void TestGameClock::lateTimeAnswerForOlderSnapshotIgnored() {
    LiveEnv env;
    auto& clock = env.services.scheduler;
    auto& fn = env.services.functions;
    fn.hold("getTime");
    // g1's time request stays pending while g2 takes over.
    env.services.store.setDocument("games2/g1", gameDocument("g1", clock.now().addSecs(-100)));
    env.vm.listenLatestGame();
    settle();
    QCOMPARE(fn.pendingCount("getTime"), 1);
    // The next game arrives and its time answer comes first.
    fn.answer("getTime", timeAnswer(clock.now()));
    env.services.store.setDocument("games2/g2", gameDocument("g2", clock.now().addSecs(-5)));
    settle();
    // g2 started 5 s ago, so 80 s remain.
    QCOMPARE(env.model().gameTimeRemaining, 80);
    // g1's late answer arrives for an older snapshot and must leave g2's count and board alone.
    QVERIFY(fn.completePending("getTime", timeAnswer(clock.now())));
    settle();
    QCOMPARE(env.model().gameID, QStringLiteral("g2"));
    QCOMPARE(env.model().gameTimeRemaining, 80);
    QVERIFY(!boardDisabled(env.model()));
    clock.advance(1000);
    QCOMPARE(env.model().gameTimeRemaining, 79);
}

void TestGameClock::autoJoinClosesPostGame_data() {
    QTest::addColumn<bool>("autoJoin");
    QTest::newRow("auto-join on") << true;
    QTest::newRow("auto-join off") << false;
}

void TestGameClock::autoJoinClosesPostGame() {
    QFETCH(bool, autoJoin);
    LiveEnv env;
    env.vm.setAutoJoin(autoJoin);
    env.services.store.setDocument("games2/g1", gameDocument("g1", env.services.scheduler.now().addSecs(-5)));
    env.vm.listenLatestGame();
    // Set after the listen call but before the game is delivered.
    env.vm.setMoveToPostGameStats(true);
    settle();
    // With auto-join the running game closes the post-game screen; without it the screen stays
    // open.
    QCOMPARE(env.model().moveToPostGameStats, !autoJoin);
    // The player's words are followed only while the post-game screen is closed.
    QCOMPARE(env.services.store.activeListenerCount("users/u1/games2/g1/words"), autoJoin ? 1 : 0);
    // Players online are followed either way.
    QCOMPARE(env.services.store.activeListenerCount("lastonline"), 1);
}

void TestGameClock::emptyGameIdStartsNoJoinMarker() {
    LiveEnv env;
    env.startRunningGame("g0");
    // A document with an empty gameID, started now, replaces g0.
    env.services.store.setDocument("games2/g1", gameDocument(QString(), env.services.scheduler.now()));
    settle();
    QCOMPARE(env.model().gameID, QString());
    // The old game's join marker listener stays and no new one starts, while the words listener
    // for g0 is closed.
    QCOMPARE(env.services.store.activeListenerCount("games2/g0/roundscores/u1"), 1);
    QCOMPARE(env.services.store.activeListenerCount("users/u1/games2/g0/words"), 0);
    // A game starting at the current time has 85 s left.
    QCOMPARE(env.model().gameTimeRemaining, 85);
}

void TestGameClock::joinMarker_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<docs::Map>("marker");
    QTest::addColumn<QString>("optedIn");
    QTest::addColumn<QString>("log");
    // Any optIn field counts as joined, even one holding false.
    QTest::newRow("joined") << true << docs::Map{{"optIn", false}} << "true"
                            << "opted in!";
    // A marker without optIn, or no marker at all, leaves the loading state and logs that the
    // document was empty.
    QTest::newRow("no optIn") << true << docs::Map{{"score", 3}} << "loading"
                              << "Document data was empty.";
    QTest::newRow("no marker") << false << docs::Map{} << "loading"
                               << "Document data was empty.";
}

void TestGameClock::joinMarker() {
    QFETCH(bool, exists);
    QFETCH(docs::Map, marker);
    QFETCH(QString, optedIn);
    QFETCH(QString, log);
    LiveEnv env;
    env.vm.listenOptIn("g1");
    // optedIn reads "true" as soon as the listen call returns, before any delivery.
    QCOMPARE(env.model().optedIn, QStringLiteral("true"));
    env.vm.setOptedIn("loading");
    env.services.log.clear();
    if (exists)
        env.services.store.setDocument("games2/g1/roundscores/u1", marker);
    settle();
    QCOMPARE(env.model().optedIn, optedIn);
    QCOMPARE(env.services.log.last(), log);
}

void TestGameClock::playersOnline() {
    LiveEnv env;
    env.services.store.setDocument("lastonline/u1", {{"gameID", "g1"}, {"username", "ann"}});
    env.services.store.setDocument("lastonline/u2", {{"gameID", "g1"}});
    env.services.store.setDocument("lastonline/u3", {{"gameID", "g0"}, {"username", "old"}});
    env.startRunningGame("g1");
    // An empty first entry, then "ann" for u1 and an empty name for u2, which has no username; u3
    // plays g0 and is left out.
    QCOMPARE(env.vm.playersInGame(), (QStringList{"", "ann", ""}));
    // Two players count, one for each g1 entry.
    QCOMPARE(env.model().numberPlayers, 2);
    env.services.store.emitListenerError("lastonline", "offline");
    settle();
    // A listener error shrinks the list back to its single empty entry and logs the message.
    QCOMPARE(env.vm.playersInGame(), QStringList{QString()});
    QVERIFY(env.services.log.contains("Error getting documents: offline"));
}

LEXARO_TEST_MAIN(TestGameClock)
#include "tst_gameclock.moc"
