/*
 * Runs the live game's clock. A query listener on the newest "games2" document loads that game's
 * letters and id, asks the "getTime" callable for the server's time, and from the seconds since
 * the game's start either starts the in-game countdown or the between-games countdown. Each
 * countdown is a one-second repeating timer that decrements a shared counter cell and, on even
 * counts, resyncs the cell from a fresh server time. A module-wide snapshot counter lets only the
 * newest snapshot's time answer start a clock. Opt-in and players-online listeners for the current
 * game id run beside the clock, and every model write goes through setField.
 */
#include "live/LexaroVM.h"

#include "live/LiveState.h"
#include "platform/AuthService.h"
#include "platform/Dates.h"
#include "platform/DocRead.h"
#include "platform/DocVariant.h"
#include "platform/Log.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// Fixed warm-up purpose agreed with the host; never a real purpose.
const char* const kLatestGameWarmUpMarker = "warmup-latest-games";
// The cycle, in seconds from a game's start: the decision's game length, the game counter's
// start, the next game's expected start and the overdue mark.
constexpr double kGameLength = 84;
constexpr double kGameCountStart = 85;
constexpr double kCycleLength = 120;
constexpr double kOverdueMark = 125;
// One tick per second, so each tick takes exactly one from a counter of whole seconds.
constexpr int kTickMs = 1000;

// The whole part of `seconds`, truncated toward zero, kept far inside the 64-bit range.
qint64 wholeSeconds(double seconds) {
    // Clamping first keeps the cast defined for huge or infinite inputs; truncation then gives,
    // for example, 29.3 → 29 and -3.7 → -3.
    constexpr double limit = 1e15;
    return qint64(std::trunc(std::clamp(seconds, -limit, limit)));
}

double secondsBetween(docs::Timestamp start, const QDateTime& time) {
    // Scales the time's milliseconds to microseconds to match start.micros, then divides back to
    // seconds: a start of 1,000,000 µs and a time of 3,500 ms give (3,500,000 - 1,000,000) / 1e6 =
    // 2.5 seconds. A time before the start gives a negative result.
    return double(time.toMSecsSinceEpoch() * 1000 - start.micros) / 1e6;
}

void requestTime(platform::CallCompletion completion) {
    // Calls the "getTime" callable with a fixed payload; the completion receives the raw answer
    // and any error, which serverTime then reads.
    LexaroVM::functionsClient()
        .callable(QStringLiteral("getTime"))
        .call(docs::Map{{"text", "hi"}}, std::move(completion));
}

// The server's time in a time answer; nullopt for an error, a non-map or an unparsable "time3".
std::optional<QDateTime> serverTime(const docs::Value& data,
                                    const std::optional<platform::CallableError>& error) {
    if (error || !data.map())
        return std::nullopt;
    return live::answerTime(*data.map());
}

} // namespace

// The countdown's state, shared by the repeating timer and any pending resync answer: count is the
// whole seconds left, and start is the game's start that each resync measures from.
struct LexaroVM::CounterCell {
    qint64 count = 0;
    docs::Timestamp start;
};

void LexaroVM::listenLatestGame() {
    // Clears the keyboard and returns the game fields to a loading state before the first snapshot
    // arrives. The uid is read once here and captured, so a later sign-in change does not reach
    // this listener's results.
    resetKeyboard();
    setField(&LexaroModel::gameLoading, true);
    setField(&LexaroModel::numberPlayers, 0);
    setField(&LexaroModel::moveToPostGameStats, false);
    setField(&LexaroModel::optedIn, QStringLiteral("true"));
    const auto uid = platform::signedInUid();
    platform::debugLog(QStringLiteral("listening to the latest game"));
    // Newest game only: "date" descending with a limit of one. Replacing the registration in
    // latestGameListener drops any earlier listener.
    listenQuery(live::moduleState().latestGameListener,
                platform::Query(QStringLiteral("games2")).orderByDescending(QStringLiteral("date")).limit(1),
                [uid](LexaroVM& vm, const std::vector<platform::DocumentSnapshot>& documents,
                      const std::optional<platform::StoreError>& error) {
                    vm.latestGameChanged(documents, error, kGameLength, uid);
                });
}

void LexaroVM::latestGameChanged(const std::vector<platform::DocumentSnapshot>& documents,
                                 const std::optional<platform::StoreError>& error, double gameLength,
                                 const std::optional<QString>& uid) {
    if (error) {
        platform::debugLog(error->message);
        platform::debugLog(QStringLiteral("this BAD"));
        return;
    }
    for (const auto& document : documents) {
        // A warm-up call goes out for every document before the checks below, so even a skipped
        // game sends it; its errors are only logged.
        functionsClient()
            .callable(QStringLiteral("submitWordThree"))
            .call(docs::Map{{"purpose", kLatestGameWarmUpMarker}}, &LexaroVM::printCallableError);
        const docs::Map& game = document.data;
        const auto start = docs::timestampAt(game, "date");
        // A game without an "allletters" string map or a "date" timestamp is skipped and leaves
        // the current fields as they are.
        if (!platform::stringMapAt(game, "allletters") || !start)
            continue;
        setField(&LexaroModel::numberPlayers, 0);
        const QString gameID = platform::readText(game, "gameID");
        setField(&LexaroModel::gameID, gameID);
        // An empty game id starts no opt-in listener.
        if (!gameID.isEmpty())
            listenOptIn(gameID);
        setField(&LexaroModel::allLettersForUse, platform::toVariantMap(*docs::mapAt(game, "allletters")));
        setField(&LexaroModel::gameDate, platform::toDateTime(*start));
        // Numbers this snapshot; the number travels with the time request so the answer can be
        // matched against the latest snapshot.
        const quint64 snapshotNumber = ++live::moduleState().latestGameSnapshots;
        // The guard drops the answer if this view model is destroyed before the time arrives; game
        // is captured by value, so the completion holds its own copy.
        QPointer<LexaroVM> self(this);
        requestTime([self, game, start = *start, gameLength, uid, snapshotNumber](
                        const docs::Value& data, const std::optional<platform::CallableError>& timeError) {
            if (self)
                self->startGameClock(data, timeError, game, start, gameLength, uid, snapshotNumber);
        });
    }
}

void LexaroVM::startGameClock(const docs::Value& data, const std::optional<platform::CallableError>& error,
                              const docs::Map& game, docs::Timestamp start, double gameLength,
                              const std::optional<QString>& uid, quint64 snapshotNumber) {
    // A failed time request leaves the clock as it was; only errors from the functions domain are
    // logged in detail.
    if (error) {
        platform::debugLog(QStringLiteral("error here"));
        if (error->domain == platform::kFunctionsErrorDomain) {
            platform::debugLog(QStringLiteral("error here2"));
            platform::logCallableError(*error, true);
        }
        return;
    }
    const auto now = serverTime(data, error);
    if (!now)
        return;
    // The phase follows the newest snapshot: an answer for an older one arrived too late.
    if (snapshotNumber != live::moduleState().latestGameSnapshots)
        return;
    auto& state = live::moduleState();
    // Seconds since the game's start by the server's clock, not the device's.
    const double elapsed = secondsBetween(start, *now);
    // Past the game length the round is over. For example, elapsed 100 gives a between-games count
    // of trunc(120 - 100) = 20, and gameLoading stays false until elapsed passes 125.
    if (elapsed > gameLength) {
        platform::debugLog(QStringLiteral("greater than game duration!"));
        setField(&LexaroModel::gameTimeRemaining, 0);
        setField(&LexaroModel::gameLoading, elapsed > kOverdueMark);
        resetKeyboard();
        setPlayersInGame({QString()});
        platform::debugLog(QStringLiteral("is calc??? ") + (model_.isCalculatingGameStats
                                                                ? QStringLiteral("true")
                                                                : QStringLiteral("false")));
        // gameTick sets isCalculatingGameStats when its countdown ends with a positive score. Here
        // it becomes a move to post-game stats and is cleared, so it acts once per finished game.
        if (model_.isCalculatingGameStats) {
            setField(&LexaroModel::moveToPostGameStats, true);
            // Without a signed-in player there is no result to load.
            if (uid)
                getGameResults(QString(), *uid);
            setField(&LexaroModel::isCalculatingGameStats, false);
        } else {
            setField(&LexaroModel::moveToPostGameStats, false);
        }
        const qint64 count = wholeSeconds(kCycleLength - elapsed);
        // Both timers stop before a new one starts, so only one countdown drives the model.
        state.betweenGamesTickTimer.stop();
        state.gameTickTimer.stop();
        scheduleTick(state.betweenGamesTickTimer, &LexaroVM::betweenGamesTick, count, start);
        setField(&LexaroModel::score, 0);
        setField(&LexaroModel::playedGamesArray, QList<playedWordStruct>{});
        setField(&LexaroModel::allWordsPlayedAsFormattedObjects, QVariantList{});
        return;
    }
    platform::debugLog(platform::readText(game, "gameID"));
    setField(&LexaroModel::betweenTimeRemaining, 0);
    setField(&LexaroModel::gameLoading, false);
    // In-game branch: the count runs to 85 seconds, one past the 84-second length; elapsed 30.4
    // gives trunc(54.6) = 54.
    const qint64 count = wholeSeconds(kGameCountStart - elapsed);
    // With auto-join on and time still left, the player is kept out of post-game stats.
    if (count >= 1 && model_.user.autoJoin)
        setField(&LexaroModel::moveToPostGameStats, false);
    state.betweenGamesTickTimer.stop();
    state.gameTickTimer.stop();
    setField(&LexaroModel::gameTimeRemaining, count);
    scheduleTick(state.gameTickTimer, &LexaroVM::gameTick, count, start);
    platform::debugLog(QStringLiteral("opted in: ") + (platform::readBool(game, "optIn")
                                                           ? QStringLiteral("true")
                                                           : QStringLiteral("false")));
    if (const auto letters = platform::stringMapAt(game, "allletters"))
        setKeyboard(*letters);
    // Played words are followed only when the screen is not moving to post-game stats.
    if (!model_.moveToPostGameStats)
        listenWordsPlayed(model_.gameID);
    listenPlayersInGame();
}

void LexaroVM::scheduleTick(platform::TimerHandle& timer,
                            void (LexaroVM::*tick)(const std::shared_ptr<CounterCell>&), qint64 count,
                            docs::Timestamp start) {
    // Each schedule gets a fresh cell, so a late resync answer for the previous countdown updates
    // only that old cell.
    auto cell = std::make_shared<CounterCell>(CounterCell{count, start});
    QPointer<LexaroVM> self(this);
    // The new handle replaces the one in timer; the closure keeps the cell alive for as long as
    // the timer runs.
    timer = live::scheduler().startRepeating(kTickMs, [self, tick, cell] {
        if (self)
            ((*self).*tick)(cell);
    });
}

void LexaroVM::resync(const std::shared_ptr<CounterCell>& cell, double length) {
    // The cell is held by shared pointer, so the answer can land after the timer has stopped. A
    // failed or unparsable answer leaves the count as it was.
    requestTime([cell, length](const docs::Value& data, const std::optional<platform::CallableError>& error) {
        if (const auto now = serverTime(data, error))
            cell->count = wholeSeconds(length - secondsBetween(cell->start, *now));
    });
}

void LexaroVM::gameTick(const std::shared_ptr<CounterCell>& cell) {
    // Decrements before publishing, so a cell started at 54 shows 53 after the first second.
    cell->count -= 1;
    setField(&LexaroModel::gameTimeRemaining, cell->count);
    // At zero the game is over: the timer stops and the board is cleared. A positive score is
    // turned into isCalculatingGameStats, which startGameClock acts on when the next snapshot's
    // time arrives.
    if (cell->count <= 0) {
        live::moduleState().gameTickTimer.stop();
        resetKeyboard();
        setField(&LexaroModel::playedGamesArray, QList<playedWordStruct>{});
        setField(&LexaroModel::allWordsPlayedAsFormattedObjects, QVariantList{});
        if (model_.score < 1) {
            platform::debugLog(QStringLiteral("nope ") + QString::number(model_.score));
        } else {
            platform::debugLog(QStringLiteral("score above 0!!!! ") + QString::number(model_.score));
            setField(&LexaroModel::score, 0);
            setField(&LexaroModel::isCalculatingGameStats, true);
        }
    }
    // Every second tick asks for the server's time measured against 85 seconds, correcting drift
    // in the local timer.
    if (cell->count % 2 == 0)
        resync(cell, kGameCountStart);
}

void LexaroVM::betweenGamesTick(const std::shared_ptr<CounterCell>& cell) {
    cell->count -= 1;
    setField(&LexaroModel::betweenTimeRemaining, cell->count);
    if (cell->count <= 0) {
        live::moduleState().betweenGamesTickTimer.stop();
        setField(&LexaroModel::gameTimeRemaining, 0);
    }
    // Holds the in-game countdown at zero on every tick of the between-games countdown.
    if (model_.gameTimeRemaining > 0)
        setField(&LexaroModel::gameTimeRemaining, 0);
    // Resyncs against the 120-second cycle, so the count reaches zero at the next game's expected
    // start.
    if (cell->count % 2 == 0)
        resync(cell, kCycleLength);
}

void LexaroVM::listenOptIn(const QString& gameID) {
    // optedIn is set to "true" before any check, so it holds even when no listener starts.
    setField(&LexaroModel::optedIn, QStringLiteral("true"));
    const auto uid = platform::signedInUid();
    // Needs a signed-in player, and both ids must be usable as path segments because they form the
    // document path.
    if (!uid || !live::isUsableSegment(*uid) || !live::isUsableSegment(gameID))
        return;
    platform::debugLog(*uid + QLatin1Char(' ') + gameID);
    listenDocument(live::moduleState().optInListener,
                   QStringLiteral("games2/%1/roundscores/%2").arg(gameID, *uid), &LexaroVM::optInChanged);
}

void LexaroVM::optInChanged(const platform::DocumentSnapshot& snapshot,
                            const std::optional<platform::StoreError>& error) {
    if (error) {
        platform::debugLog(QStringLiteral("Error fetching document: ") + error->message);
        return;
    }
    // Only a document that exists and has an "optIn" key, whatever its value, sets optedIn.
    if (!snapshot.exists || !docs::find(snapshot.data, "optIn")) {
        platform::debugLog(QStringLiteral("Document data was empty."));
        return;
    }
    setField(&LexaroModel::optedIn, QStringLiteral("true"));
    platform::debugLog(QStringLiteral("opted in!"));
}

void LexaroVM::listenPlayersInGame() {
    // Follows "lastonline" documents whose "gameID" equals the model's game id at the time of this
    // call; a later id change needs a new call.
    listenQuery(live::moduleState().playersOnlineListener,
                platform::Query(QStringLiteral("lastonline"))
                    .whereEqualTo(QStringLiteral("gameID"), model_.gameID.toStdString()),
                &LexaroVM::playersOnlineChanged);
}

void LexaroVM::playersOnlineChanged(const std::vector<platform::DocumentSnapshot>& documents,
                                    const std::optional<platform::StoreError>& error) {
    if (error) {
        platform::debugLog(QStringLiteral("Error getting documents: ") + error->message);
        setPlayersInGame({QString()});
        return;
    }
    // The list restarts from a single empty string, as in the constructor, then gets one username
    // per document. numberPlayers counts documents, not usernames.
    setPlayersInGame({QString()});
    platform::debugLog(QStringLiteral("getting player count!!!"));
    setField(&LexaroModel::numberPlayers, qint64(documents.size()));
    for (const auto& document : documents) {
        playersInGame_.append(platform::readText(document.data, "username"));
        // The notification fires once per appended name.
        emit playersInGameChanged();
    }
}
