// Several players on one network host: the host runs in this process on a virtual clock and
// serves a loopback port; each player is its own app process (lexaro_net_client) with its own
// settings and session, using the network adapters and the real LexaroVM.

#include "backend/Host.h"
#include "backend/base/Times.h"
#include "net/server/NetServer.h"
#include "tests/net/WordListFile.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Words over most of the alphabet, so that any board has some.
const char* const kWords[] = {
    "cat",   "dog",   "bird",  "fish",  "quiz",  "jazz",  "box",   "fox",   "wax",   "zip",   "jump",
    "king",  "lamp",  "milk",  "nest",  "open",  "park",  "queen", "rain",  "star",  "tree",  "under",
    "voice", "water", "yard",  "zero",  "apple", "bread", "chair", "dance", "eagle", "flame", "grape",
    "house", "ivory", "jelly", "kite",  "lemon", "mango", "night", "ocean", "piano", "quilt", "river",
    "snake", "tiger", "whale", "young", "zebra", "sun",   "moon",  "sky",   "web",   "gym",   "fly",
    "hymn",  "lynx",  "myth",  "pry",   "shy",   "try",   "why",   "dry",   "cry",   "spy",   "vex",
    "hex",   "jab",   "job",   "jog",   "bug",   "cup",   "fun",   "gum",   "hug",   "mud",   "nut",
    "pup",   "rug",   "tub",   "hot",   "lot",   "not",   "pot",   "top",   "mop",   "hop",   "red",
    "bed",   "led",   "wed",   "set",   "wet",   "pet",   "net",   "bat",   "hat",   "mat",   "rat",
    "sat",   "ink",   "imp",   "kin",   "kid",   "elk",   "egg",   "go",    "do",    "we",    "up",
    "us",    "it",    "at",    "on",    "in",    "an",    "by",    "my",    "ox",    "ax",
};

// The same password is stored by createPlayer through linkEmail and typed by the players' "signin"
// lines, so the app signs in with exactly what the host holds.
const QString kPassword = QStringLiteral("correct-horse-42");

// Words of the list that score on a board, `count` at most: no disabled letter, and one letter
// with points at least. `status(letter)` is the letter's text on the board.
QStringList playable(const std::function<QString(QChar)>& status, int count) {
    // Words are taken in the list's order until `count` are found; with fewer playable words the
    // shorter list is returned, so callers compare its size.
    QStringList out;
    const QStringList points = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    for (const char* word : kWords) {
        // Letters are looked up in upper case, the form the board's letters object is keyed by
        // (the checks read its "A").
        const QString w = QString::fromLatin1(word);
        // A letter whose text is neither "disabled" nor one of the point values, such as the empty
        // text playOnHost gives a missing letter, blocks nothing here but adds no points either.
        // For example, "quiz" is dropped when "Q" reads "disabled", and kept when "Q" reads "2".
        if (std::none_of(w.begin(), w.end(),
                         [&](QChar c) { return status(c.toUpper()) == QLatin1String("disabled"); }) &&
            std::any_of(w.begin(), w.end(), [&](QChar c) { return points.contains(status(c.toUpper())); }))
            out << w;
        if (out.size() == count)
            break;
    }
    return out;
}

// One app process, driven line by line.
class Client {
public:
    // Each client gets its own config home, so two clients of one test keep separate settings and
    // sessions even against the same host.
    Client(const QString& configHome, int port) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        // The offscreen platform lets the app process run with no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        // Stderr is forwarded to the test's own stderr, so stdout carries only the JSON lines that
        // read() parses.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(LEXARO_NET_CLIENT),
                       {QStringLiteral("--host"), QStringLiteral("127.0.0.1:%1").arg(port)});
        process_.waitForStarted(10000);
    }
    // A client still running is asked to quit and gets 5 s before it is killed, so no app process
    // outlives its test into the next one's host.
    ~Client() {
        if (process_.state() != QProcess::NotRunning) {
            send(QStringLiteral("quit"));
            if (!process_.waitForFinished(5000))
                process_.kill();
        }
    }

    // The app reads one command per line, hence the newline; the wait flushes the command before
    // the caller starts polling for its answer.
    void send(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(5000);
    }

    // The next line holding `key`, within the time.
    QJsonObject next(const QString& key, std::chrono::milliseconds within = 20s) {
        QDeadlineTimer deadline(within);
        while (!deadline.hasExpired()) {
            read();
            for (qsizetype i = 0; i < pending_.size(); ++i) {
                if (pending_[i].contains(key))
                    return pending_.takeAt(i);
            }
            // Each wait lasts 50 ms at most, so the deadline is checked again even when the
            // process prints nothing.
            process_.waitForReadyRead(50);
        }
        qWarning() << "no" << key << "line; exit status" << process_.state() << process_.exitCode();
        return {};
    }

    // Waits until the published state satisfies `ready`; false on time-out.
    bool waitFor(const std::function<bool(const QJsonObject&)>& ready,
                 std::chrono::milliseconds within = 30s) {
        QDeadlineTimer deadline(within);
        while (!deadline.hasExpired()) {
            read();
            if (ready(state_))
                return true;
            process_.waitForReadyRead(50);
            // Events of this process are handled between polls.
            QCoreApplication::processEvents();
        }
        qWarning() << "state at time-out:" << QJsonDocument(state_).toJson(QJsonDocument::Compact);
        return false;
    }

    // Refreshed only while next() or waitFor() reads, so it is the last state seen by either.
    [[nodiscard]] const QJsonObject& state() const { return state_; }

private:
    // Only complete lines are taken; a partial line stays in the process buffer until its newline
    // arrives. Setting LEXARO_TRACE prints the first 300 bytes of each line.
    void read() {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            if (qEnvironmentVariableIsSet("LEXARO_TRACE"))
                qDebug() << line.left(300);
            // A line that is not a JSON object parses to an empty object and, having no "state",
            // is queued.
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // A state line replaces the whole snapshot; it is not merged into the previous one.
            if (o.contains(QStringLiteral("state")))
                state_ = o.value(QStringLiteral("state")).toObject();
            else
                pending_ << o;
        }
    }

    QProcess process_;
    // Non-state lines waiting for a next() call that asks for one of their keys.
    QList<QJsonObject> pending_;
    QJsonObject state_;
};

// True when every wanted string equals some element: the element's text, or with `key` the text of
// that field of an element object, such as "uid" in ranks. Order and extra elements do not matter.
// An empty `wanted` gives true.
bool containsAll(const QJsonArray& values, const QStringList& wanted, const QString& key = QString()) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) {
        return std::any_of(values.begin(), values.end(), [&](const QJsonValue& v) {
            return (key.isEmpty() ? v.toString() : v.toObject().value(key).toString()) == w;
        });
    });
}

} // namespace

// init builds a fresh directory, clock, host and server for every test, and cleanup drops them, so
// no test sees another's data or port.
class TestNetGame : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A new directory for each test keeps the host's data and the players' settings apart
        // between tests.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        const QString words = dir_->filePath(QStringLiteral("words.txt"));
        QVERIFY(tests::writeWordList(words, kWords));
        // The seeded games end about now, so the live game runs on the players' own time too.
        clock_ = std::make_unique<backend::VirtualClock>(std::chrono::system_clock::now() - 4 * 120s);
        // The host keeps its data under the test directory; a host restarted with these same
        // options resumes from it.
        options_.dataDir = dir_->filePath(QStringLiteral("host")).toStdString();
        options_.wordListPath = words.toStdString();
        // Small scrypt parameters keep password hashing cheap in sign-ins and account links.
        options_.scrypt = backend::ScryptCost{1024, 8, 1};
        options_.schedule = false;
        // A fixed seed keeps each run's host choices repeatable.
        options_.seed = 11;
        // Port 0 lets the system pick a free port; serve() keeps the one actually bound in port_
        // for clients and restarts.
        startHost(0);
    }

    void cleanup() {
        // The server goes first because it was started on *host_ and refers to it.
        server_.reset();
        host_.reset();
    }

    // Two players in one game see each other and stand in its scoreboard and rating changes; an
    // anonymous third sees them reach the monthly leaderboard.
    void twoPlayersAndAWatcherPlayOneGame() {
        // createPlayer gives an empty uid when linking fails, and the sign-in comparisons below
        // then fail.
        const QString ann = createPlayer(QStringLiteral("ann@example.org"));
        const QString bob = createPlayer(QStringLiteral("bob@example.org"));
        // Four rated games each: the live game is their fifth, after which they are ranked.
        for (int game = 0; game < 4; ++game)
            playOnHost({ann, bob});
        // Each playOnHost advances 88 s plus 32 s, 120 s in all, so four games use up the 4 × 120
        // s that init set the clock back by; this runDue starts the live game about the players'
        // own time.
        host_->runDue();

        Client first(dir_->filePath(QStringLiteral("ann")), port_);
        Client second(dir_->filePath(QStringLiteral("bob")), port_);
        Client watcher(dir_->filePath(QStringLiteral("eve")), port_);
        first.send(QStringLiteral("signin ann@example.org ") + kPassword);
        second.send(QStringLiteral("signin bob@example.org ") + kPassword);
        watcher.send(QStringLiteral("anon"));
        // A player's "auth" line carries its uid.
        QCOMPARE(first.next(QStringLiteral("auth")).value(QStringLiteral("auth")).toString(), ann);
        QCOMPARE(second.next(QStringLiteral("auth")).value(QStringLiteral("auth")).toString(), bob);
        const QString eve = watcher.next(QStringLiteral("auth")).value(QStringLiteral("auth")).toString();
        QVERIFY(!eve.isEmpty() && eve != ann && eve != bob);

        watcher.send(QStringLiteral("leaderboard"));
        QVERIFY(
            watcher.waitFor([](const QJsonObject& s) { return s.contains(QStringLiteral("leaderboard")); }));
        // Before the fifth game ann is not yet on the leaderboard.
        QVERIFY(!containsAll(watcher.state().value(QStringLiteral("leaderboard")).toArray(), {ann}));

        for (Client* c : {&first, &second})
            c->send(QStringLiteral("play"));
        // Besides the running flag, the letters must be present and "A" must not read "disabled".
        auto running = [](const QJsonObject& s) {
            return s.value(QStringLiteral("running")).toBool() &&
                   !s.value(QStringLiteral("letters")).toObject().isEmpty() &&
                   s.value(QStringLiteral("letters")).toObject().value(QStringLiteral("A")).toString() !=
                       QLatin1String("disabled");
        };
        QVERIFY(first.waitFor(running));
        QVERIFY(second.waitFor(running));
        const QString gameID = first.state().value(QStringLiteral("gameID")).toString();
        // Both players joined the same game.
        QCOMPARE(second.state().value(QStringLiteral("gameID")).toString(), gameID);

        const QJsonObject letters = first.state().value(QStringLiteral("letters")).toObject();
        // Six distinct words: the first three for ann, the last three for bob.
        const QStringList words = playable([&](QChar c) { return letters.value(c).toString(); }, 6);
        QCOMPARE(words.size(), 6);
        // A player submits one word at a time, each after the answer to the last.
        for (qsizetype i = 0; i < 3; ++i) {
            // Both players submit before either is waited for; each round waits until both have
            // one more accepted word.
            first.send(QStringLiteral("submit ") + words[i]);
            second.send(QStringLiteral("submit ") + words[3 + i]);
            auto played = [i](const QJsonObject& s) {
                return s.value(QStringLiteral("words")).toArray().size() == i + 1;
            };
            QVERIFY(first.waitFor(played));
            QVERIFY(second.waitFor(played));
        }

        // Each sees both in the players online.
        const QString annName = first.state().value(QStringLiteral("username")).toString();
        // Players online are listed by username, not by uid.
        const QString bobName = second.state().value(QStringLiteral("username")).toString();
        auto seesBoth = [&](const QJsonObject& s) {
            return containsAll(s.value(QStringLiteral("players")).toArray(), {annName, bobName});
        };
        QVERIFY(first.waitFor(seesBoth));
        QVERIFY(second.waitFor(seesBoth));

        // The game ends on the host's clock, whatever the players' clocks say; the results follow.
        clock_->advance(86s);
        // Each player's clock notices the end before the results come, as on a host whose time runs
        // on its own (results written earlier would meet a player not yet waiting for them).
        for (Client* c : {&first, &second})
            QVERIFY(c->waitFor(
                [](const QJsonObject& s) { return s.value(QStringLiteral("calculating")).toBool(); }));
        // 86 s plus these 2 s bring the clock to 88 s past the first advance, the same step
        // playOnHost takes before its results runDue.
        clock_->advance(2s);
        host_->runDue();
        // Ranks are matched by their "uid" field; deltas are compared as plain strings.
        auto results = [&](const QJsonObject& s) {
            return s.value(QStringLiteral("postGame")).toBool() &&
                   containsAll(s.value(QStringLiteral("ranks")).toArray(), {ann, bob},
                               QStringLiteral("uid")) &&
                   containsAll(s.value(QStringLiteral("deltas")).toArray(), {ann, bob});
        };
        QVERIFY(first.waitFor(results));
        QVERIFY(second.waitFor(results));
        QVERIFY(watcher.waitFor([&](const QJsonObject& s) {
            return containsAll(s.value(QStringLiteral("leaderboard")).toArray(), {ann, bob});
        }));
        // An anonymous watcher never enters the leaderboard.
        QVERIFY(!containsAll(watcher.state().value(QStringLiteral("leaderboard")).toArray(), {eve}));
    }

    // The host stops mid-game and comes back on the same data and port: the players reconnect by
    // themselves, their listeners resume, the game goes on, and its results hold every word accepted
    // before and after.
    void hostRestartsMidGame() {
        host_->runDue();
        Client first(dir_->filePath(QStringLiteral("ann")), port_);
        Client second(dir_->filePath(QStringLiteral("bob")), port_);
        QList<Client*> clients = {&first, &second};
        QStringList uids;
        // Each player signs in anonymously and waits for its uid before asking to play.
        for (Client* c : clients) {
            c->send(QStringLiteral("anon"));
            uids << c->next(QStringLiteral("auth")).value(QStringLiteral("auth")).toString();
            c->send(QStringLiteral("play"));
        }
        // An empty uid means a client's "auth" line never came.
        QVERIFY(!uids.contains(QString()));
        auto running = [](const QJsonObject& s) {
            return s.value(QStringLiteral("running")).toBool() &&
                   s.value(QStringLiteral("letters")).toObject().value(QStringLiteral("A")).toString() !=
                       QLatin1String("disabled");
        };
        QVERIFY(first.waitFor(running));
        QVERIFY(second.waitFor(running));
        const QString gameID = first.state().value(QStringLiteral("gameID")).toString();
        const QJsonObject letters = first.state().value(QStringLiteral("letters")).toObject();
        const QStringList words = playable([&](QChar c) { return letters.value(c).toString(); }, 3);
        QCOMPARE(words.size(), 3);
        // Sends one word and waits until the player's list holds `played` words; returns the
        // outcome so the call site can check it.
        auto submit = [](Client* c, const QString& word, qsizetype played) {
            c->send(QStringLiteral("submit ") + word);
            return c->waitFor([played](const QJsonObject& s) {
                return s.value(QStringLiteral("words")).toArray().size() == played;
            });
        };
        // Both players submit the same two words.
        for (Client* c : clients) {
            for (qsizetype i = 0; i < 2; ++i)
                QVERIFY(submit(c, words[i], i + 1));
        }

        // The host stops 20 s into the game; the server goes before the host it serves.
        clock_->advance(20s);
        server_.reset();
        host_.reset();
        // The same options restart the host on the same data directory, and port_ keeps the
        // players' address valid.
        startHost(port_);
        QVERIFY(server_);
        host_->runDue();

        // The game goes on after the restart: a word played now counts too.
        QList<qint64> scores;
        for (Client* c : clients) {
            // Both submit the third word after the restart, and the score each player then sees is
            // what the host's results must hold.
            QVERIFY(submit(c, words[2], 3));
            QCOMPARE(c->state().value(QStringLiteral("gameID")).toString(), gameID);
            scores << c->state().value(QStringLiteral("score")).toInteger();
        }

        // 20 s plus 66 s make the same 86 s into the game as in the first test, followed by the
        // same 2 s.
        clock_->advance(66s);
        for (Client* c : clients)
            QVERIFY(c->waitFor(
                [](const QJsonObject& s) { return s.value(QStringLiteral("calculating")).toBool(); }));
        clock_->advance(2s);
        host_->runDue();
        // The game's results are read from the host's store directly.
        const auto results = host_->store().get(("games2/" + gameID).toStdString());
        QVERIFY(results);
        const docs::List* ranks = docs::listAt(*results, "allranks");
        QVERIFY(ranks);
        for (qsizetype i = 0; i < uids.size(); ++i) {
            // A rank row for each player's uid whose score equals what the player saw, so words
            // from before and after the restart were both counted.
            const auto row = std::find_if(ranks->begin(), ranks->end(), [&](const docs::Value& v) {
                return v.map() && docs::textOr(*v.map(), "uid") == uids[i].toStdString();
            });
            QVERIFY(row != ranks->end());
            QCOMPARE(docs::integerOr(*row->map(), "score"), scores[i]);
        }
        // The players' listeners came back by themselves: the results reach them.
        for (Client* c : clients)
            QVERIFY(c->waitFor([&](const QJsonObject& s) {
                return containsAll(s.value(QStringLiteral("ranks")).toArray(), uids, QStringLiteral("uid"));
            }));
    }

    // An app started before its host shows why it cannot get in, and gets in within seconds of the
    // host's start by itself.
    void signsInOnceTheHostStarts() {
        // Only the server stops; the host keeps running, so serve() alone brings it back.
        server_.reset();
        Client client(dir_->filePath(QStringLiteral("ann")), port_);
        client.send(QStringLiteral("anon"));
        QVERIFY(client.waitFor([](const QJsonObject& s) {
            // The refused connection appears in the state as the problem the player is shown.
            return s.value(QStringLiteral("hostProblem")).toString() == QLatin1String("connection refused");
        }));
        // The server comes back on the same port the client is already trying.
        serve(port_);
        QVERIFY(server_);
        // The client signs in by itself within 5 s of the server's start, with no new command.
        QVERIFY(!client.next(QStringLiteral("auth"), 5s).value(QStringLiteral("auth")).toString().isEmpty());
        // The problem shown is cleared once the host answers.
        QVERIFY(client.waitFor([](const QJsonObject& s) {
            return s.value(QStringLiteral("hostProblem")).toString().isEmpty();
        }));
    }

    // A word typed while the host is away is given back with a "Not sent!" verdict and counts for
    // nothing; the game goes on once the host is back.
    void wordWhileTheHostIsDown() {
        host_->runDue();
        Client client(dir_->filePath(QStringLiteral("ann")), port_);
        client.send(QStringLiteral("anon"));
        const QString uid = client.next(QStringLiteral("auth")).value(QStringLiteral("auth")).toString();
        QVERIFY(!uid.isEmpty());
        client.send(QStringLiteral("play"));
        QVERIFY(client.waitFor(running));
        const QString gameID = client.state().value(QStringLiteral("gameID")).toString();
        const QJsonObject letters = client.state().value(QStringLiteral("letters")).toObject();
        const QStringList words = playable([&](QChar c) { return letters.value(c).toString(); }, 1);
        QCOMPARE(words.size(), 1);

        // The server stops mid-game; the host and its game stay.
        server_.reset();
        // A missing "connected" counts as connected, so this waits until the state explicitly
        // reports false.
        QVERIFY(client.waitFor(
            [](const QJsonObject& s) { return !s.value(QStringLiteral("connected")).toBool(true); }));
        client.send(QStringLiteral("submit ") + words[0]);
        // The word comes back marked "Not sent!", exactly that one word, and the accepted words
        // stay empty.
        QVERIFY(client.waitFor([&](const QJsonObject& s) {
            return s.value(QStringLiteral("alert")).toString() == QLatin1String("Not sent!") &&
                   s.value(QStringLiteral("notSent")).toArray() == QJsonArray{words[0]};
        }));
        QVERIFY(client.state().value(QStringLiteral("words")).toArray().isEmpty());

        serve(port_);
        QVERIFY(client.waitFor(
            [](const QJsonObject& s) { return s.value(QStringLiteral("connected")).toBool(); }));
        // After the reconnection the host holds no words for this player in this game, so the
        // unsent word was not delivered later.
        QVERIFY(host_->store()
                    .query(backend::Query{
                        ("users/" + uid + "/games2/" + gameID + "/words").toStdString(), {}, {}, {}})
                    .empty());
        // The same word, sent again now, is accepted.
        client.send(QStringLiteral("submit ") + words[0]);
        QVERIFY(client.waitFor([&](const QJsonObject& s) {
            return s.value(QStringLiteral("words")).toArray() == QJsonArray{words[0]};
        }));
    }

    void resultsReachPlayersAfterARestartAtTheEnd_data() {
        // Each row sets the clock to this many seconds past the game's start before the host comes
        // back.
        QTest::addColumn<int>("restartAt"); // seconds after the game's start
        // Results are written at 88 s, so the host is back before they are due.
        QTest::newRow("back before the results are due") << 86;
        QTest::newRow("back 7 s after the end") << 92;
        QTest::newRow("back just before the next game") << 119;
        QTest::newRow("back just after the next game was due") << 121;
        QTest::newRow("back after a whole cycle") << 200;
    }

    // The host stops just before a game ends and comes back later: both players, left calculating,
    // reach the game's results, which the host writes before the next game's document.
    void resultsReachPlayersAfterARestartAtTheEnd() {
        QFETCH(int, restartAt);
        // Brings up the live game before reading its start.
        host_->runDue();
        // The newest game document by "date".
        const auto latest = host_->store().query(backend::Query{"games2", {}, "date", 1});
        QCOMPARE(latest.size(), size_t(1));
        const auto start = docs::timestampAt(latest.front().data, "date");
        QVERIFY(start);
        // Recomputed at every call, so it follows each advance of the clock.
        const auto sinceStart = [&] { return clock_->now() - backend::fromTimestamp(*start); };
        Client first(dir_->filePath(QStringLiteral("ann")), port_);
        Client second(dir_->filePath(QStringLiteral("bob")), port_);
        const QList<Client*> clients = {&first, &second};
        for (Client* c : clients) {
            c->send(QStringLiteral("anon"));
            QVERIFY(!c->next(QStringLiteral("auth")).value(QStringLiteral("auth")).toString().isEmpty());
            c->send(QStringLiteral("play"));
            QVERIFY(c->waitFor(running));
        }
        const QString gameID = first.state().value(QStringLiteral("gameID")).toString();
        const QJsonObject letters = first.state().value(QStringLiteral("letters")).toObject();
        const QStringList words = playable([&](QChar c) { return letters.value(c).toString(); }, 1);
        QCOMPARE(words.size(), 1);
        for (Client* c : clients) {
            c->send(QStringLiteral("submit ") + words[0]);
            QVERIFY(c->waitFor(
                [](const QJsonObject& s) { return s.value(QStringLiteral("score")).toInt() > 0; }));
        }

        // Two seconds before the end the host goes; the players' own clocks end the game.
        clock_->advance(83s - std::chrono::duration_cast<std::chrono::seconds>(sinceStart()));
        // The players must have seen the countdown reach 2 s while the host was still up.
        for (Client* c : clients)
            QVERIFY(c->waitFor(
                [](const QJsonObject& s) { return s.value(QStringLiteral("timeLeft")).toInt() <= 2; }));
        // Both the server and the host go, so only the data directory carries the game across the
        // gap.
        server_.reset();
        host_.reset();
        // With the host gone, each player's own clock ends the game.
        for (Client* c : clients)
            QVERIFY(c->waitFor(
                [](const QJsonObject& s) { return s.value(QStringLiteral("calculating")).toBool(); }));

        // Moves the clock to `restartAt` seconds past the start: from about 83 s, a row of 92
        // advances 9 s. The cast drops any fraction of a second.
        clock_->advance(std::chrono::seconds(restartAt) -
                        std::chrono::duration_cast<std::chrono::seconds>(sinceStart()));
        startHost(port_);
        QVERIFY(server_);
        host_->runDue();
        // Only the 86 s row is still short of 88 s; 2 s more and another runDue write its results.
        if (sinceStart() < 88s) {
            clock_->advance(88s - std::chrono::duration_cast<std::chrono::seconds>(sinceStart()));
            host_->runDue();
        }
        // Whatever the gap, the game's document holds its results.
        QVERIFY(docs::find(*host_->store().get(("games2/" + gameID).toStdString()), "allranks"));
        // Both players reach this game's results, even in rows where the next game was already
        // due.
        for (Client* c : clients) {
            QVERIFY(c->waitFor([&](const QJsonObject& s) {
                return s.value(QStringLiteral("postGame")).toBool() &&
                       s.value(QStringLiteral("gameID")).toString() == gameID;
            }));
        }
        // The next game follows once the players have had time to see the results.
        clock_->advance(std::max(
            std::chrono::seconds(121) - std::chrono::duration_cast<std::chrono::seconds>(sinceStart()), 10s));
        // The advance above is up to 121 s past the start, or 10 s when that has passed: 29 s for
        // the 92 s row, 10 s for the 200 s row; the next game must then exist under a new id.
        host_->runDue();
        const auto next = host_->store().query(backend::Query{"games2", {}, "date", 1});
        QVERIFY(next.size() == 1 && next.front().id != gameID.toStdString());
    }

private:
    // The same test as hostRestartsMidGame's lambda, shared by the two tests that have no lambda
    // of their own.
    static bool running(const QJsonObject& s) {
        return s.value(QStringLiteral("running")).toBool() &&
               s.value(QStringLiteral("letters")).toObject().value(QStringLiteral("A")).toString() !=
                   QLatin1String("disabled");
    }

    // A failing QVERIFY2 here leaves only this helper, so callers check server_ themselves.
    void startHost(int port) {
        std::string error;
        host_ = backend::Host::start(options_, *clock_, &error);
        QVERIFY2(host_, error.c_str());
        serve(port);
    }

    // Listens on loopback only; after port 0, port_ holds the port actually bound.
    void serve(int port) {
        std::string error;
        net::ServerOptions serverOptions;
        serverOptions.listen = "127.0.0.1:" + std::to_string(port);
        server_ = net::NetServer::start(*host_, serverOptions, &error);
        QVERIFY2(server_, error.c_str());
        port_ = server_->port();
    }

    QString createPlayer(const QString& email) {
        // An anonymous account with an email and password linked to it; a failed link gives an
        // empty uid.
        auto created = host_->accounts().createAnonymous();
        auto linked =
            host_->accounts().linkEmail(created.account->uid, email.toStdString(), kPassword.toStdString());
        if (!linked.ok())
            return {};
        return QString::fromStdString(created.account->uid);
    }

    // One whole game on the host itself: each player submits three words, then the results.
    void playOnHost(const QStringList& players) {
        host_->runDue();
        // The newest game document, whose letters are read here.
        const auto latest = host_->store().query(backend::Query{"games2", {}, "date", 1});
        QCOMPARE(latest.size(), size_t(1));
        const docs::Map* letters = docs::mapAt(latest.front().data, "allletters");
        QVERIFY(letters);
        const QStringList words = playable(
            [&](QChar c) {
                // A letter's number becomes its text, otherwise its text is used, otherwise empty,
                // matching the strings in an app's state that playable() expects.
                const docs::Value* v = docs::find(*letters, QString(c).toStdString());
                if (v && v->integer())
                    return QString::number(*v->integer());
                return QString::fromStdString(v && v->text() ? *v->text() : std::string());
            },
            3);
        QCOMPARE(words.size(), 3);
        for (const QString& uid : players) {
            for (const QString& word : words) {
                const auto result =
                    host_->functions().call("submitWordThree", backend::CallContext{uid.toStdString()},
                                            docs::Value(docs::Map{{"purpose", "wordsubmissionupdated"},
                                                                  {"word", word.toStdString()}}));
                QVERIFY(!result.error);
            }
        }
        // Results are due at 88 s; the remaining 32 s fill the 120 s, so the caller's next runDue
        // starts the next game.
        clock_->advance(88s);
        host_->runDue();
        clock_->advance(32s);
    }

    // Holds the word list, the host's data and each player's config home.
    std::unique_ptr<QTemporaryDir> dir_; // one for each test
    // All the host's time comes from this clock; it moves only when a test advances it.
    std::unique_ptr<backend::VirtualClock> clock_;
    backend::HostOptions options_;
    std::unique_ptr<backend::Host> host_;
    std::unique_ptr<net::NetServer> server_;
    // The port the current server bound; kept across restarts so clients reconnect to the same
    // address.
    int port_ = 0;
};

LEXARO_TEST_MAIN(TestNetGame)
#include "tst_netgame.moc"
