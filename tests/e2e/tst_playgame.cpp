// The whole app against the real local host, in memory, on one virtual clock: the window with the
// root view and its view models, a new player signed in anonymously, the tabs and their loads, a
// game played word by word through the home screen's ENTER key, the game's end and results, and
// the next game.

#include "app/AppScene.h"
#include "app/AuthViewModel.h"
#include "app/MailLinks.h"
#include "app/ViewController2.h"
#include "backend/Host.h"
#include "backend/accounts/Accounts.h"
#include "backend/base/Clock.h"
#include "live/LexaroVM.h"
#include "platform/CallableFunctions.h"
#include "platform/Options.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/local/LocalAdService.h"
#include "platform/wiring/AppServices.h"
#include "postgame/PastGamesVM.h"
#include "stats/leaderboardVM.h"
#include "stats/statsViewModel.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TestMain.h"
#include "tests/support/WindowGrab.h"

#include <QDir>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// A small fixed word list with words over most of the alphabet, so that any board has some.
const char* const kWords[] = {
    "cat",   "dog",   "bird",  "fish",   "quiz",  "jazz",  "box",   "fox",   "wax",   "zip",   "jump",
    "king",  "lamp",  "milk",  "nest",   "open",  "park",  "queen", "rain",  "star",  "tree",  "under",
    "voice", "water", "yard",  "zero",   "apple", "bread", "chair", "dance", "eagle", "flame", "grape",
    "house", "ivory", "jelly", "kite",   "lemon", "mango", "night", "ocean", "piano", "quilt", "river",
    "snake", "tiger", "umbra", "velvet", "whale", "xenon", "young", "zebra", "sun",   "moon",  "sky",
    "web",   "gym",   "fly",   "hymn",   "lynx",  "myth",  "nymph", "pry",   "shy",   "try",   "why",
    "dry",   "cry",   "ply",   "spy",    "vex",   "hex",   "lux",   "tux",   "pox",   "cox",   "jab",
    "job",   "jog",   "jot",   "bug",    "cup",   "dug",   "fun",   "gum",   "hug",   "mud",   "nut",
    "pup",   "rug",   "tub",   "hot",    "lot",   "not",   "pot",   "rot",   "top",   "mop",   "hop",
    "cop",   "pop",   "red",   "bed",    "led",   "wed",   "fed",   "set",   "wet",   "pet",   "net",
    "bat",   "hat",   "mat",   "rat",    "sat",   "vat",   "ink",   "ill",   "imp",   "kin",   "kid",
    "kit",   "elk",   "eel",   "egg",    "go",    "do",    "we",    "up",    "us",    "it",    "at",
    "on",    "in",    "an",    "by",     "my",    "ox",    "ax",
};

using std::chrono::seconds;

// Takes what the account screens' mail requests hand their QML callback.
class MailAnswer : public QObject {
    Q_OBJECT

public:
    bool answered = false;
    QJSValue error;
    Q_INVOKABLE void record(const QJSValue& e) {
        answered = true;
        error = e;
    }
};

} // namespace

class TestPlayGame : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        QFile words(dir_.filePath(QStringLiteral("words.txt")));
        QVERIFY(words.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const char* word : kWords)
            words.write(QByteArray(word) + '\n');
        words.close();

        QString error;
        auto options = platform::loadOptionsFromArguments({QStringLiteral("lexaro")}, &error);
        QVERIFY2(options, qPrintable(error));
        options->wordListPath = words.fileName();
        options->scrypt = platform::PasswordHashCost{1024, 8, 1};

        const QDateTime start = lexaro::test::ManualScheduler::defaultStart();
        clock_ = std::make_unique<backend::VirtualClock>(
            backend::TimePoint(std::chrono::milliseconds(start.toMSecsSinceEpoch())));
        scheduler_ = std::make_unique<lexaro::test::ManualScheduler>(start);
        preferences_ = std::make_unique<platform::Preferences>(true);
        platform::AppServices::Overrides overrides;
        overrides.clock = clock_.get();
        overrides.scheduler = scheduler_.get();
        overrides.preferences = preferences_.get();
        overrides.inMemory = true;
        overrides.schedule = false;
        overrides.seed = 7;
        services_ = platform::AppServices::start(*options, &error, overrides);
        QVERIFY2(services_, qPrintable(error));
        services_->install();
        platform::services().ads = &ads_;
        ads_.start();
        services_->host().runDue(); // the first game starts now
    }

    // A new player signs up, verifies the address through the mail's link, signs out, signs in again
    // to the same player, and resets a forgotten password through the outbox's link.
    void newPlayerKeepsTheAccountAcrossSignIns() {
        QTemporaryDir outbox;
        services_->host().accounts().setOutboxDirectory(outbox.path().toStdString());
        scene_ = std::make_unique<AppScene>();
        engine_ = std::make_unique<QQmlApplicationEngine>();
        auto* window = qobject_cast<QQuickWindow*>(scene_->show(*engine_));
        QVERIFY(window);
        QObject* root = window->property("contentView").value<QObject*>();
        AuthViewModel& auth = scene_->authModel();
        LexaroVM& game = scene_->gameVM();
        QTRY_COMPARE(root->property("gateState").toString(), QStringLiteral("signedIn"));
        const QString uid = auth.userUid();
        QTRY_VERIFY(game.modelRef().user.uid == uid &&
                    game.modelRef().user.username != QStringLiteral("loading..."));

        const QString email = QStringLiteral("player@example.com");
        QString status;
        auth.signUpWithEmail(email, QStringLiteral("first-password"), QStringLiteral("Wordsmith"), 30,
                             [&](const QString& s) { status = s; });
        QTRY_COMPARE(status, QStringLiteral("good"));
        QTRY_VERIFY(!auth.userIsAnonymous());
        QCOMPARE(auth.userUid(), uid);
        QTRY_COMPARE(game.modelRef().user.username, QStringLiteral("Wordsmith"));

        // Verification: the request through the screens' bridge, then the mail's link.
        MailAnswer answer;
        QJSEngine::setObjectOwnership(&answer, QJSEngine::CppOwnership);
        auth.sendEmailVerification(engine_->newQObject(&answer).property(QStringLiteral("record")));
        QTRY_VERIFY(answer.answered);
        QVERIFY(answer.error.isNull());
        MailLinks& links = scene_->mailLinks();
        links.open(lastLink(outbox.path()));
        QTRY_COMPARE(links.message(), MailLinks::kVerified);
        auth.checkEmailVerified();
        QTRY_VERIFY(auth.emailIsVerified());

        // Signed out, the app goes on with a fresh anonymous player; signing in brings the player back.
        auth.signOut();
        QTRY_VERIFY(auth.hasUser() && auth.userUid() != uid && auth.userIsAnonymous());
        QTRY_VERIFY(game.modelRef().user.uid == auth.userUid());
        auth.signInWithEmail(email, QStringLiteral("first-password"), &scene_->gamesVM(),
                             [&](const QString& s) { status = s; });
        QTRY_COMPARE(auth.userUid(), uid);
        QCOMPARE(status, QStringLiteral("good"));
        QTRY_VERIFY(game.modelRef().user.uid == uid &&
                    game.modelRef().user.username == QStringLiteral("Wordsmith"));

        // A forgotten password: the reset mail's link opens the new-password page; the new password
        // ends this copy's session, and signs in afterwards.
        answer.answered = false;
        auth.sendPasswordReset(email, engine_->newQObject(&answer).property(QStringLiteral("record")));
        QTRY_VERIFY(answer.answered);
        QVERIFY(answer.error.isNull());
        links.clearMessage();
        links.open(lastLink(outbox.path()));
        QTRY_VERIFY(links.resetShown());
        QCOMPARE(links.resetEmail(), email);
        links.confirmReset(QStringLiteral("second-password"), QStringLiteral("second-password"));
        QTRY_COMPARE(links.message(), MailLinks::kPasswordChanged);
        QTRY_VERIFY(auth.hasUser() && auth.userUid() != uid && auth.userIsAnonymous());
        status.clear();
        auth.signInWithEmail(email, QStringLiteral("first-password"), &scene_->gamesVM(),
                             [&](const QString& s) { status = s; });
        QTRY_COMPARE(status, QStringLiteral("password"));
        auth.signInWithEmail(email, QStringLiteral("second-password"), &scene_->gamesVM(),
                             [&](const QString& s) { status = s; });
        QTRY_COMPARE(status, QStringLiteral("good"));
        QTRY_COMPARE(auth.userUid(), uid);
        QTRY_VERIFY(game.modelRef().user.uid == uid &&
                    game.modelRef().user.username == QStringLiteral("Wordsmith"));
    }

    void cleanup() {
        engine_.reset();
        scene_.reset();
        LexaroVM::resetModuleStateForTests();
        PastGamesVM::resetListenersForTests();
        platform::services().ads = nullptr;
        services_.reset();
        scheduler_.reset();
        clock_.reset();
    }

    void newPlayerPlaysAWholeGame() {
        scene_ = std::make_unique<AppScene>();
        engine_ = std::make_unique<QQmlApplicationEngine>();
        auto* window = qobject_cast<QQuickWindow*>(scene_->show(*engine_));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject* root = window->property("contentView").value<QObject*>();
        QVERIFY(root);
        LexaroVM& game = scene_->gameVM();

        // Signed in anonymously: the tabs show, the Play tab first.
        QTRY_COMPARE(root->property("gateState").toString(), QStringLiteral("signedIn"));
        AuthViewModel* authModel = &scene_->authModel();
        QVERIFY(authModel && authModel->userIsAnonymous());
        const QString uid = authModel->userUid();
        QCOMPARE(uid, platform::services().auth->currentUser()->uid);
        QObject* tabs = root->property("shownBranch").value<QObject*>();
        QCOMPARE(tabs->property("currentIndex").toInt(), 0);
        auto* home = tabs->property("homeScreen").value<QQuickItem*>();
        QVERIFY(home && home->isVisible());

        // The loads of the tabs and of the Play screen: the new player's record, the ad settings and
        // the announcement the host seeds, the summary, and the running game.
        QTRY_VERIFY(game.modelRef().user.uid == uid &&
                    game.modelRef().user.username != QStringLiteral("loading..."));
        QTRY_COMPARE(scene_->gamesVM().numGames(), qint64(15));
        QTRY_COMPARE(scene_->gamesVM().announcements().size(), qsizetype(1));
        QTRY_VERIFY(!scene_->statsVM().statsSummaryLoading());
        QTRY_VERIFY(!game.modelRef().gameLoading && game.modelRef().gameTimeRemaining >= 84);
        QCOMPARE(game.modelRef().optedIn, QStringLiteral("true"));
        const QString firstGame = game.modelRef().gameID;
        QVERIFY(!firstGame.isEmpty());

        // The other tabs, and back.
        clickTab(window, root, QStringLiteral("Leaderboard"));
        QCOMPARE(tabs->property("currentIndex").toInt(), 1);
        QVERIFY(tabs->property("leaderboardScreen")
                    .value<QObject*>()
                    ->property("navigationTitle")
                    .toString()
                    .endsWith(QStringLiteral(" Leaderboard")));
        clickTab(window, root, QStringLiteral("Profile"));
        QObject* profile = tabs->property("profileScreen").value<QObject*>();
        QCOMPARE(profile->property("navigationTitle").toString(), QStringLiteral("Profile"));
        QCOMPARE(profile->property("userUid").toString(), uid);
        QCOMPARE(profile->property("username").toString(), game.modelRef().user.username);
        QCOMPARE(profile->property("isAnon").toBool(), true);
        clickTab(window, root, QStringLiteral("Play"));
        QVERIFY(home->isVisible());

        // Two accepted words, a repeat, and a word not in the list, typed on the home screen.
        const QStringList words = playableWords(game.modelRef().allLetters, 2);
        QCOMPARE(words.size(), 2);
        type(window, home, words[0]);
        QTRY_VERIFY(game.modelRef().wordFeedbackInfo.word.toLower() == words[0] &&
                    !game.modelRef().submitButtonIsAnimated);
        QTRY_COMPARE(game.modelRef().playedGamesArray.size(), qsizetype(1));
        QVERIFY(game.modelRef().wordFeedbackInfo.isAWord);
        QCOMPARE(game.modelRef().wordFeedbackInfo.word.toLower(), words[0]);

        type(window, home, words[1]);
        QTRY_VERIFY(game.modelRef().wordFeedbackInfo.word.toLower() == words[1] &&
                    !game.modelRef().submitButtonIsAnimated);
        QTRY_COMPARE(game.modelRef().playedGamesArray.size(), qsizetype(2));
        const qint64 score = game.modelRef().score;
        QVERIFY(score > 0);

        type(window, home, words[0]);
        QTRY_COMPARE(game.modelRef().wordFeedbackInfo.alertText, QStringLiteral("Repeat!"));
        QCOMPARE(game.modelRef().playedGamesArray.size(), qsizetype(2));

        const QString notAWord = words[1].left(1).repeated(6);
        type(window, home, notAWord);
        QTRY_VERIFY(game.modelRef().wordFeedbackInfo.showAlert && !game.modelRef().wordFeedbackInfo.isAWord &&
                    game.modelRef().wordFeedbackInfo.alertText.isEmpty() &&
                    game.modelRef().wordFeedbackInfo.word.toLower() == notAWord);
        QCOMPARE(game.modelRef().playedGamesArray.size(), qsizetype(2));
        // The host kept the two words.
        QTRY_COMPARE(game.modelRef().allWordsPlayedStrings.size(), qsizetype(2));

        // The game's time runs out: "Calculating game stats" until the host's results.
        advanceTo(85);
        QTRY_VERIFY(game.modelRef().isCalculatingGameStats);
        QCOMPARE(game.modelRef().score, qint64(0));
        QCOMPARE(game.modelRef().gameTimeRemaining, qint64(0));

        // The results open the post-game screen on the Play tab and load into the model.
        advanceTo(88);
        QTRY_VERIFY(game.modelRef().moveToPostGameStats && !game.modelRef().isCalculatingGameStats);
        QObject* playStack = findItem(qobject_cast<QQuickItem*>(root), QStringLiteral("playTab"));
        QVERIFY(playStack);
        QTRY_COMPARE(playStack->property("depth").toInt(), 2);
        QTRY_VERIFY(!game.modelRef().allRanksArray.isEmpty());
        const auto& ranks = game.modelRef().allRanksArray;
        const auto own =
            std::find_if(ranks.begin(), ranks.end(), [&](const auto& row) { return row.uid == uid; });
        QVERIFY(own != ranks.end());
        QCOMPARE(own->score, score);
        QCOMPARE(own->gameID, firstGame);
        QCOMPARE(game.modelRef().betweenTimeRemaining, qint64(120 - 88));

        // The post-game screen shows the host's results: the place, the player's scoreboard row and the
        // analysis of the board.
        auto* postGame = playStack->property("currentItem").value<QQuickItem*>();
        QVERIFY(postGame);
        QCOMPARE(postGame->property("navigationTitle").toString(), QStringLiteral("Game Stats"));
        auto* content = postGame->property("content").value<QQuickItem*>();
        QVERIFY(content);
        QTRY_COMPARE(findItem(content, QStringLiteral("placeFigure"))->property("text").toString(),
                     QStringLiteral("1st"));
        QTRY_VERIFY(game.modelRef().gameAnalysisData.isDone);
        QTRY_VERIFY(findItem(content, QStringLiteral("bestWordRow")));
        QVERIFY(findItem(content, QStringLiteral("wordsPlayedRow")));
        QVERIFY(findItem(content, QStringLiteral("scoreboardRow")));
        QCOMPARE(findItem(content, QStringLiteral("possibleWordsCount"))->property("text").toString(),
                 QStringLiteral("There are %1 total possible words")
                     .arg(game.modelRef().boardAnalysis.numberPossibleWords));
        QVERIFY(game.modelRef().boardAnalysis.numberPossibleWords > 0);
        // The celebration reads the model as the screen appears, before this showing's loads arrive.
        QCOMPARE(content->property("confetti").value<QObject*>()->property("bursts").toInt(), 0);

        // The player's scoreboard row opens their result again, in the game flow: now the win shows.
        QQuickItem* ownRow = findItem(content, QStringLiteral("scoreboardRow"));
        QVERIFY(ownRow);
        QMetaObject::invokeMethod(ownRow, "clicked");
        QTRY_COMPARE(playStack->property("depth").toInt(), 3);
        auto* again =
            playStack->property("currentItem").value<QQuickItem*>()->property("content").value<QQuickItem*>();
        QVERIFY(again);
        QCOMPARE(again->property("confetti").value<QObject*>()->property("bursts").toInt(), 1);
        saveShots(window, again);
        tap(window, findItem(qobject_cast<QQuickItem*>(playStack), QStringLiteral("backButton")));
        QTRY_COMPARE(playStack->property("depth").toInt(), 2);

        // The next game starts; with auto-join on it closes the post-game screen.
        advanceTo(121);
        QTRY_VERIFY(game.modelRef().gameID != firstGame && game.modelRef().gameTimeRemaining >= 83);
        QVERIFY(!game.modelRef().moveToPostGameStats);
        QTRY_COMPARE(playStack->property("depth").toInt(), 1);
        QVERIFY(game.modelRef().playedGamesArray.isEmpty());
        QCOMPARE(root->property("gateState").toString(), QStringLiteral("signedIn"));
    }

    // Two players with five rated games each, the app's player typing its words on the home screen
    // and a second player added through the host; then the profile, its history, a past game's
    // post-game screen, the leaderboard and the other player's profile.
    void profileHistoryAndAnotherPlayer() {
        scene_ = std::make_unique<AppScene>();
        engine_ = std::make_unique<QQmlApplicationEngine>();
        auto* window = qobject_cast<QQuickWindow*>(scene_->show(*engine_));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject* root = window->property("contentView").value<QObject*>();
        QTRY_COMPARE(root->property("gateState").toString(), QStringLiteral("signedIn"));
        LexaroVM& game = scene_->gameVM();
        const QString uid = scene_->authModel().userUid();
        QObject* tabs = root->property("shownBranch").value<QObject*>();
        auto* home = tabs->property("homeScreen").value<QQuickItem*>();

        const auto other = services_->host().accounts().createAnonymous();
        QVERIFY(other.ok() && other.account);
        const std::string otherUid = other.account->uid;

        QObject* playStack = findItem(qobject_cast<QQuickItem*>(root), QStringLiteral("playTab"));
        QStringList gameIds;
        for (int round = 0; round < 5; ++round) {
            QTRY_VERIFY(!game.modelRef().gameLoading && game.modelRef().gameTimeRemaining >= 83 &&
                        !gameIds.contains(game.modelRef().gameID));
            // The last game's post-game screen has closed.
            QTRY_COMPARE(playStack->property("depth").toInt(), 1);
            settle(playStack);
            gameIds.append(game.modelRef().gameID);
            const QStringList words = playableWords(game.modelRef().allLetters, 3, 2);
            QCOMPARE(words.size(), 3);
            for (const QString& word : words) {
                const auto played = game.modelRef().playedGamesArray.size();
                type(window, home, word);
                QTRY_VERIFY(game.modelRef().playedGamesArray.size() == played + 1 &&
                            !game.modelRef().submitButtonIsAnimated);
                const auto answer = services_->host().functions().call(
                    "submitWordThree", backend::CallContext{otherUid},
                    docs::Value(
                        docs::Map{{"purpose", "wordsubmissionupdated"}, {"word", word.toStdString()}}));
                QVERIFY(!answer.error);
            }
            advanceTo(round * 120 + 88);
            QTRY_VERIFY(game.modelRef().moveToPostGameStats);
            advanceTo(round * 120 + 121);
        }

        // The own profile: recent games, newest first, and the full history.
        clickTab(window, root, QStringLiteral("Profile"));
        auto* profile = tabs->property("profileScreen").value<QQuickItem*>();
        QVERIFY(profile && profile->isVisible());
        QObject* recent = findItem(profile, QStringLiteral("recentGames"));
        QVERIFY(recent);
        QTRY_COMPARE(recent->property("boxState").toString(), QStringLiteral("games"));
        QObject* recentRows = findItem(profile, QStringLiteral("recentRows"));
        QTRY_COMPARE(recentRows->property("count").toInt(), 3);
        QTRY_COMPARE(tileValue(profile, QStringLiteral("tileTotalGames")), QStringLiteral("5"));
        screenshot(window, QStringLiteral("profile-own"));

        auto* profileStack = findItem(qobject_cast<QQuickItem*>(root), QStringLiteral("profileTab"));
        tap(window, findItem(profile, QStringLiteral("seeAllGamesLink")));
        QTRY_COMPARE(profileStack->property("depth").toInt(), 2);
        settle(profileStack);
        auto* history = profileStack->property("currentItem").value<QQuickItem*>();
        QCOMPARE(history->property("navigationTitle").toString(), QStringLiteral("Game History"));
        QObject* historyRows = findItem(history, QStringLiteral("historyRows"));
        QTRY_COMPARE(historyRows->property("count").toInt(), 5);
        screenshot(window, QStringLiteral("history-own"));

        // The oldest game's post-game screen.
        QQuickItem* oldest = nullptr;
        QMetaObject::invokeMethod(historyRows, "itemAt", Q_RETURN_ARG(QQuickItem*, oldest), Q_ARG(int, 4));
        tap(window, oldest);
        QTRY_COMPARE(profileStack->property("depth").toInt(), 3);
        settle(profileStack);
        auto* postGame = profileStack->property("currentItem").value<QQuickItem*>();
        QCOMPARE(postGame->property("gameID").toString(), gameIds.first());
        QCOMPARE(postGame->property("userUid").toString(), uid);
        QTRY_VERIFY(!game.modelRef().allRanksArray.isEmpty() &&
                    game.modelRef().allRanksArray.first().gameID == gameIds.first());
        QCOMPARE(game.modelRef().allRanksArray.size(), qsizetype(2));
        back(window, profileStack);
        back(window, profileStack);

        // The leaderboard from the rating tile.
        tap(window, findItem(profile, QStringLiteral("tileRating")));
        QTRY_COMPARE(profileStack->property("depth").toInt(), 2);
        settle(profileStack);
        QVERIFY(profileStack->property("currentItem")
                    .value<QObject*>()
                    ->property("navigationTitle")
                    .toString()
                    .endsWith(QStringLiteral(" Leaderboard")));
        QTRY_COMPARE(scene_->leaderboard().leaderboardArrayAsStructs().size(), qsizetype(2));
        back(window, profileStack);

        // The other player's profile, built as the leaderboard's rows build it.
        QQuickItem* otherProfile = pushProfile(profileStack, QString::fromStdString(otherUid));
        QVERIFY(otherProfile);
        settle(profileStack);
        QTRY_COMPARE(otherProfile->property("navigationTitle").toString(),
                     otherProfile->property("username").toString());
        QTRY_COMPARE(tileValue(otherProfile, QStringLiteral("tileTotalGames")), QStringLiteral("5"));
        QObject* otherRecent = findItem(otherProfile, QStringLiteral("recentRows"));
        QTRY_COMPARE(otherRecent->property("count").toInt(), 3);
        QVERIFY(findItem(otherProfile, QStringLiteral("lastOnlineText"))->isVisible());
        QVERIFY(!findItem(otherProfile, QStringLiteral("editProfileButton"))->isVisible());
        screenshot(window, QStringLiteral("profile-other"));
    }

private:
    // The link of the newest mail in the outbox.
    static QString lastLink(const QString& outbox) {
        const QStringList files = QDir(outbox).entryList(QDir::Files, QDir::Name);
        QFile file(QDir(outbox).filePath(files.value(files.size() - 1)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QRegularExpression(QStringLiteral("lexaro://\\S+"))
            .match(QString::fromUtf8(file.readAll()))
            .captured(0);
    }

    // Moves the host's clock and the app's scheduler together, one second at a time, to `second`
    // seconds after the first game's start, letting the host and the app answer at every step
    // before the app's timers tick.
    void advanceTo(int second) {
        const auto target = lexaro::test::ManualScheduler::defaultStart().addSecs(second);
        while (scheduler_->now() < target) {
            clock_->advance(seconds(1));
            services_->host().runDue();
            // The host's new documents reach the app, which asks the server's time about them.
            drain();
            drain();
            scheduler_->advance(1000);
            drain();
        }
    }

    // With LEXARO_SHOT_DIR set (run under xvfb-run to see the confetti), saves the post-game
    // screen at its top with the burst, and scrolled to the analysis and to its last panels.
    static void saveShots(QQuickWindow* window, QQuickItem* content) {
        const QString dir = qEnvironmentVariable("LEXARO_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QVERIFY(lexaro::test::settle(window));
        // The burst of the screen's arrival is gone by now: fire one more and catch it in the air.
        auto* confetti = content->property("confetti").value<QQuickItem*>();
        QVERIFY(confetti);
        const int bursts = confetti->property("bursts").toInt();
        content->setProperty("counter", 1);
        QCOMPARE(confetti->property("bursts").toInt(), bursts + 1);
        QTRY_VERIFY_WITH_TIMEOUT(burstInTheAir(confetti), 10000);
        QVERIFY(window->grabWindow().save(dir + QStringLiteral("/postgame-top.png")));
        scrollTo(content, findItem(content, QStringLiteral("analysisTitle")));
        QVERIFY(lexaro::test::settle(window));
        QVERIFY(window->grabWindow().save(dir + QStringLiteral("/postgame-analysis.png")));
        scrollTo(content, findItem(content, QStringLiteral("bestWordAnalysis")));
        QVERIFY(lexaro::test::settle(window));
        QVERIFY(window->grabWindow().save(dir + QStringLiteral("/postgame-board.png")));
    }

    // Most of the burst's pieces are on screen, between a quarter of its radius and its radius
    // above where they start: opened out, not yet fallen.
    static bool burstInTheAir(QQuickItem* confetti) {
        const qreal start = confetti->height() / 2;
        const qreal radius = confetti->property("radius").toReal();
        int inTheAir = 0;
        for (QQuickItem* layer : confetti->childItems()) {
            if (!layer->inherits("QQuickItemParticle"))
                continue;
            for (QQuickItem* piece : layer->childItems()) {
                const qreal rise = start - piece->mapToItem(confetti, QPointF(0, 0)).y();
                const bool shown = piece->mapToScene(QPointF(0, 0)).y() >= 0;
                inTheAir += shown && rise >= radius / 4 && rise <= radius ? 1 : 0;
            }
        }
        return inTheAir >= confetti->property("num").toInt() / 2;
    }

    // Scrolls the post-game content so that `item` is at its top.
    static void scrollTo(QQuickItem* content, QQuickItem* item) {
        auto* scroll = content->property("scrollView").value<QQuickItem*>();
        QVERIFY(scroll && item);
        auto* inner = scroll->property("contentItem").value<QQuickItem*>();
        scroll->setProperty("contentY", item->mapToItem(inner, QPointF(0, 0)).y());
    }

    // Returns once every server call made so far has been answered: the local functions client
    // answers in call order, so a call of our own answered last marks the end.
    static void drain() {
        auto answered = std::make_shared<bool>(false);
        platform::services()
            .functions->callable(QStringLiteral("getTime"))
            .call(docs::Map{{"text", "hi"}},
                  [answered](const docs::Value&, const auto&) { *answered = true; });
        QTRY_VERIFY(*answered);
    }

    // Up to `count` words of the list, of at least `shortest` letters, that score on this board: no
    // disabled letter, one scoring.
    static QStringList playableWords(const QVariantMap& letters, int count, int shortest = 3) {
        QStringList found;
        for (const char* raw : kWords) {
            const QString word = QString::fromLatin1(raw);
            bool usable = true;
            bool scores = false;
            for (QChar c : word) {
                const QString status = letters.value(QString(c.toUpper())).toString();
                usable = usable && status != QStringLiteral("disabled") && !status.isEmpty();
                scores = scores || status == QStringLiteral("1") || status == QStringLiteral("2") ||
                         status == QStringLiteral("3");
            }
            if (usable && scores && word.size() >= shortest)
                found.append(word);
            if (found.size() == count)
                break;
        }
        return found;
    }

    // The typed word, as the letter tiles leave it, then ENTER.
    static void type(QQuickWindow* window, QQuickItem* home, const QString& word) {
        home->property("word").value<QObject*>()->setProperty("text", word.toUpper());
        tap(window, findItem(home, QStringLiteral("enterButton")));
    }

    static void clickTab(QQuickWindow* window, QObject* root, const QString& title) {
        tap(window, findItem(qobject_cast<QQuickItem*>(root), QStringLiteral("tabButton") + title));
    }

    // Scrolls every Flickable above `item` so that the item is in view, as a player would.
    static void reveal(QQuickItem* item) {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            auto* content = p->property("contentItem").value<QQuickItem*>();
            const QPointF at = item->mapToItem(content, QPointF(0, 0));
            const auto clamp = [&](double v, const char* extent, double size) {
                return std::clamp(v, 0.0, std::max(0.0, p->property(extent).toDouble() - size));
            };
            p->setProperty("contentX", clamp(at.x(), "contentWidth", p->width()));
            p->setProperty("contentY", clamp(at.y(), "contentHeight", p->height()));
        }
    }

    static void back(QQuickWindow* window, QObject* stack) {
        const int depth = stack->property("depth").toInt();
        tap(window, findItem(qobject_cast<QQuickItem*>(stack), QStringLiteral("backButton")));
        QTRY_COMPARE(stack->property("depth").toInt(), depth - 1);
        settle(stack);
    }

    // Waits for the navigation stack's push or pop transition to end, so that taps reach the page.
    static void settle(QObject* navigation) {
        for (QObject* child : qobject_cast<QQuickItem*>(navigation)->childItems()) {
            if (child->inherits("QQuickStackView"))
                QTRY_VERIFY(!child->property("busy").toBool());
        }
    }

    static QString tileValue(QQuickItem* profile, const QString& tile) {
        QQuickItem* value = findItem(findItem(profile, tile), QStringLiteral("statValue"));
        return value ? value->property("text").toString() : QString();
    }

    // A profile of `uid` pushed onto `stack` with the arguments a leaderboard row passes.
    QQuickItem* pushProfile(QObject* stack, const QString& uid) {
        const auto rows = scene_->leaderboard().leaderboardArrayAsStructs();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.uid == uid; });
        if (row == rows.end())
            return nullptr;
        QQmlComponent component(engine_.get());
        component.setData("import Lexaro\nProfile {}", QUrl());
        QVariantMap properties{{"gamesVM", QVariant::fromValue(&scene_->gamesVM())},
                               {"isAnon", true},
                               {"gameVM", QVariant::fromValue(&scene_->gameVM())},
                               {"leaderboardVM", QVariant::fromValue(&scene_->leaderboard())},
                               {"goToSettings", false},
                               {"userUid", row->uid},
                               {"username", row->username},
                               {"countryCode", row->country},
                               {"type", row->premium ? "true" : "false"},
                               {"statsVM", QVariant::fromValue(&scene_->statsVM())},
                               {"country", row->country},
                               {"ads", QVariant::fromValue(&scene_->ads())},
                               {"profileTitle", "Profile"},
                               {"isShowingHelp", false}};
        QObject* page = component.createWithInitialProperties(properties);
        if (!page) {
            qWarning() << component.errors();
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
        QMetaObject::invokeMethod(stack, "push", Q_ARG(QVariant, QVariant::fromValue(page)),
                                  Q_ARG(QVariant, QVariant()));
        return qobject_cast<QQuickItem*>(page);
    }

    // Saves the window as <name>.png in LEXARO_SCREENSHOT_DIR, when it is set.
    static void screenshot(QQuickWindow* window, const QString& name) {
        const QString dir = qEnvironmentVariable("LEXARO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QVERIFY(lexaro::test::settle(window));
        QVERIFY(window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    // The first item named `name` in the visual tree under `from`.
    static QQuickItem* findItem(QQuickItem* from, const QString& name) {
        if (!from)
            return nullptr;
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    static void tap(QQuickWindow* window, QQuickItem* item) {
        QVERIFY(item);
        reveal(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    QTemporaryDir dir_;
    std::unique_ptr<backend::VirtualClock> clock_;
    std::unique_ptr<lexaro::test::ManualScheduler> scheduler_;
    std::unique_ptr<platform::Preferences> preferences_;
    std::unique_ptr<platform::AppServices> services_;
    platform::LocalAdService ads_;
    std::unique_ptr<AppScene> scene_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
};

LEXARO_TEST_MAIN(TestPlayGame)

#include "tst_playgame.moc"
