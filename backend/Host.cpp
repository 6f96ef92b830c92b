#include "backend/Host.h"

#include "backend/DataDirectory.h"
#include "backend/base/Times.h"
#include "backend/base/Worker.h"
#include "backend/functions/Handlers.h"
#include "backend/game/Games.h"
#include "backend/game/Players.h"
#include "backend/game/Submissions.h"
#include "backend/game/WordList.h"
#include "backend/game/WordNet.h"
#include "backend/results/Results.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <exception>
#include <random>
#include <thread>

namespace backend {

namespace {

constexpr const char* kDefaultWordList = "/usr/share/dict/american-english";
// Longer than an app takes to find a restarted host again and read the newest game.
constexpr auto kResultsShownBeforeNextGame = std::chrono::seconds(10);

class HostImpl final : public Host {
public:
    HostImpl(const HostOptions& options, Clock& clock, std::unique_ptr<DataDirectory> dataDir,
             std::unique_ptr<Store> store, std::unique_ptr<Accounts> accounts,
             std::shared_ptr<const WordList> words, uint64_t seed)
        : clock_(clock), log_(options.log), dataDir_(std::move(dataDir)), store_(std::move(store)),
          accounts_(std::move(accounts)), words_(std::move(words)),
          players_(*store_, clock_, seed ^ 0x9e3779b97f4a7c15ull), wordNet_(options.wordNetDir),
          results_(*store_), submissions_(*store_, players_, clock_), boardRng_(seed),
          nextGameAt_(clock_.now()) {
        // An account and its player document go together: a failed write undoes the account, and
        // whatever a crash leaves half done is completed at the next sign-in or start.
        accounts_->onCreated([this](const std::string& uid) {
            return reportFailure("player record", players_.createPlayer(uid));
        });
        accounts_->onDeleted([this](const std::string& uid) { removeDeletedPlayer(uid); });
        accounts_->onSignedIn(
            [this](const std::string& uid) { reportFailure("player record", players_.createPlayer(uid)); });
        registerCallables(registry_, HostParts{*store_, *accounts_, clock_, players_, game_, wordNet_,
                                               results_, submissions_});
        seedNewStore();
        pairAccountsAndPlayers();
        resumeGames();
    }
    ~HostImpl() override { stop(); }

    Store& store() override { return *reportingStore_; }
    Accounts& accounts() override { return *accounts_; }
    const FunctionRegistry& functions() const override { return registry_; }
    Clock& clock() override { return clock_; }
    const Log& log() const override { return log_; }
    HostSnapshot snapshot() override {
        HostSnapshot taken;
        taken.accounts = accounts_->snapshot([&] { taken.store = store_->snapshot(); });
        return taken;
    }

    void runDue() override {
        std::lock_guard guard(scheduleMutex_);
        for (;;) {
            const TimePoint now = clock_.now();
            if (!awaitingResults_.empty() && awaitingResults_.front().dueAt <= now) {
                Awaiting& next = awaitingResults_.front();
                const auto began = std::chrono::steady_clock::now();
                if (const auto written = writeResults(*next.game, now)) {
                    // Results a previous run owed stay the newest game's for a while, so that apps
                    // coming back to the restarted host see them before the next game's document.
                    if (next.owedByEarlierRun)
                        nextGameAt_ = std::max(nextGameAt_, now + kResultsShownBeforeNextGame);
                    logGame(next.game->gameID, *written, std::chrono::steady_clock::now() - began);
                    awaitingResults_.pop_front();
                    continue;
                }
                // Later games wait behind it: results are written oldest first.
                next.dueAt = now + retryDelay(++next.failures);
                log_.warning(
                    LogTopic::Host,
                    "results of game " + next.game->gameID + " not written; retrying in " +
                        std::to_string(
                            std::chrono::duration_cast<std::chrono::seconds>(next.dueAt - now).count()) +
                        " s");
            }
            if (nextGameAt_ <= now) {
                // After a long pause (a suspended machine) the missed games are skipped, not replayed.
                const TimePoint start = nextGameAt_ + ((now - nextGameAt_) / kGameCycle) * kGameCycle;
                startGame(start);
                nextGameAt_ = start + kGameCycle;
                continue;
            }
            return;
        }
    }

    void stop() override {
        stopping_ = true;
        clock_.wake();
        if (thread_.joinable())
            thread_.join();
    }

    void startSchedule() {
        runDue();
        thread_ = std::thread([this] {
            nameThisThread("lx-schedule");
            while (!stopping_) {
                TimePoint due;
                {
                    std::lock_guard guard(scheduleMutex_);
                    due = nextGameAt_;
                    if (!awaitingResults_.empty())
                        due = std::min(due, awaitingResults_.front().dueAt);
                }
                clock_.waitUntil(due, [this] { return stopping_.load(); });
                if (!stopping_)
                    runDue();
            }
        });
    }

private:
    bool reportFailure(const char* what, const Status& status) const {
        if (!status.ok())
            log_.warning(LogTopic::Store, std::string(what) + " failed: " + status.error);
        return status.ok();
    }

    // One line per finished game: its players and words, as its results document counts them.
    void logGame(const std::string& gameID, const WrittenResults& written,
                 std::chrono::steady_clock::duration took) const {
        log_.info(LogTopic::Host,
                  "game " + gameID + ": " + counted(written.players, "player") + ", " +
                      counted(written.words, "word") + ", results written in " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
                      " ms");
    }

    // Every account gets its player document. A player is removed only when its account's deletion
    // is recorded: an account that cannot be found may have been lost, and its player is kept.
    void pairAccountsAndPlayers() {
        const std::vector<std::string> uids = accounts_->uids();
        for (const std::string& uid : uids)
            if (!players_.hasRecord(uid)) // and so remembered: calls then find their players in memory
                reportFailure("player record", players_.createPlayer(uid));
        for (const std::string& uid : accounts_->deletedUids())
            removeDeletedPlayer(uid);
    }

    // The deletion stays recorded until the player's documents are gone, so a failure is retried.
    void removeDeletedPlayer(const std::string& uid) {
        if (reportFailure("player removal", players_.removePlayer(uid)))
            (void)accounts_->forgetDeleted(uid);
    }

    void startGame(TimePoint start) {
        BoardAnalysis board = playableBoard(words_, boardRng_);
        auto game = std::make_shared<const LiveGame>(
            LiveGame{gameIdFor(start), start, lettersDocument(board.letters()), std::move(board)});
        // The game and the record that its results are owed go in one commit.
        const Status created = store_->commit({
            {Write::Kind::Set, "games2/" + game->gameID,
             docs::Map{
                 {"gameID", game->gameID}, {"date", toTimestamp(start)}, {"allletters", game->allletters}}},
            {Write::Kind::Set, pendingResultsPath(game->gameID),
             docs::Map{{"gameID", game->gameID}, {"date", toTimestamp(start)}}},
        });
        if (!created.ok()) {
            reportFailure("new game", created); // no app can see it: the next cycle starts the next one
            return;
        }
        // The judge knows the game before any app can see it.
        game_.set(game);
        awaitingResults_.push_back({game, start + kResultsDelay});
    }

    // What was stored, once the game's results are stored, which removes its pending record in the
    // same commit. The counts are the writer's: reading the whole results back to count them would
    // cost as much as decoding them again.
    std::optional<WrittenResults> writeResults(const LiveGame& game, TimePoint now) {
        std::optional<WrittenResults> written;
        try {
            written = results_.writeResults(
                FinishedGame{game.gameID, game.start, game.allletters, &game.board}, now);
        } catch (const std::exception& e) {
            log_.warning(LogTopic::Host, "results of game " + game.gameID + " failed: " + e.what());
        }
        // Each commit of the results is on disk before the next, and the pending record goes in
        // the last: a power cut leaves every part of them, or the record that they are owed.
        Status status;
        const bool pending = store_->get(pendingResultsPath(game.gameID), &status).has_value();
        if (!status.ok() || pending)
            return std::nullopt;
        return written.value_or(WrittenResults{});
    }

    void seedNewStore() {
        if (store_->get("ads/showads"))
            return;
        const docs::Timestamp now = toTimestamp(clock_.now());
        reportFailure(
            "seed documents",
            store_->commit({
                {Write::Kind::Set, "ads/showads",
                 docs::Map{{"showads", true}, {"numgames", 15}, {"seconds", 7200}}},
                {Write::Kind::Set, "announcements/welcome",
                 docs::Map{{"title", "Welcome to Lexaro"},
                           {"subtitle", "A new game every two minutes"},
                           {"content", "Everyone plays the same letters at the same time. Find your three "
                                       "best words before the 85 seconds run out."},
                           {"active", true},
                           {"date", now}}},
            }));
    }

    // Every game whose results a previous run owes is finished when due, oldest first; the newest game,
    // while still inside its cycle, goes on running and the next one starts on its schedule.
    void resumeGames() {
        std::vector<Document> owed = store_->query(Query{kPendingResultsCollection, {}, "date", {}});
        std::reverse(owed.begin(), owed.end());
        // A game stored before results were recorded as owed counts when it is the newest and unfinished.
        const auto latest = store_->query(Query{"games2", {}, "date", 1});
        if (!latest.empty() && !docs::find(latest.front().data, "allranks") &&
            std::none_of(owed.begin(), owed.end(),
                         [&](const Document& d) { return d.id == latest.front().id; }))
            owed.push_back(Document{pendingResultsPath(latest.front().id), latest.front().id, {}});

        std::shared_ptr<const LiveGame> newest;
        for (const Document& record : owed) {
            auto game = storedGame(record.id);
            if (!game) {
                log_.warning(LogTopic::Host,
                             "game " + record.id + " cannot be read; its results are dropped");
                reportFailure("dropping owed results", store_->remove(record.path));
                continue;
            }
            if (!newest || game->start >= newest->start)
                newest = game;
            awaitingResults_.push_back({game, game->start + kResultsDelay, 0, true});
        }
        if (newest && clock_.now() < newest->start + kGameCycle) {
            game_.set(newest);
            nextGameAt_ = newest->start + kGameCycle;
        }
    }

    [[nodiscard]] std::shared_ptr<const LiveGame> storedGame(const std::string& gameID) const {
        const auto doc = store_->get("games2/" + gameID);
        if (!doc)
            return nullptr;
        const auto date = docs::timestampAt(*doc, "date");
        const docs::Map* allletters = docs::mapAt(*doc, "allletters");
        const auto letters = allletters ? lettersFromDocument(*allletters) : std::nullopt;
        if (!date || !letters)
            return nullptr;
        return std::make_shared<const LiveGame>(
            LiveGame{gameID, fromTimestamp(*date), *allletters, BoardAnalysis(*letters, words_)});
    }

    // Seconds before the next attempt after `failures` failed ones: 2, 4, 8 ... at most 60.
    static std::chrono::seconds retryDelay(int failures) {
        return std::chrono::seconds(std::min<int64_t>(60, int64_t(1) << std::min(failures, 6)));
    }

    struct Awaiting {
        std::shared_ptr<const LiveGame> game;
        TimePoint dueAt; // 87 s after the start, later after a failed attempt
        int failures = 0;
        bool owedByEarlierRun = false;
    };

    Clock& clock_;
    Log log_;
    std::unique_ptr<DataDirectory> dataDir_; // outlives the databases: it records them once they are closed
    std::unique_ptr<Store> store_;
    std::unique_ptr<Accounts> accounts_;
    std::shared_ptr<const WordList> words_;
    Players players_;
    std::unique_ptr<Store> reportingStore_ = reportingPlayerRecords(*store_, players_);
    WordNet wordNet_;
    ResultsWriter results_;
    SubmissionWriter submissions_; // answers every queued call before the store closes
    RunningGame game_;
    FunctionRegistry registry_;

    std::mutex scheduleMutex_;
    std::mt19937_64 boardRng_;
    TimePoint nextGameAt_;
    std::deque<Awaiting> awaitingResults_; // oldest first
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<Host> Host::start(const HostOptions& options, Clock& clock, std::string* error) {
    std::string failure;
    auto fail = [&](const std::string& why) -> std::unique_ptr<Host> {
        if (error)
            *error = why;
        return nullptr;
    };

    const std::string& wordListPath =
        options.wordListPath.empty() ? std::string(kDefaultWordList) : options.wordListPath;
    auto words = WordList::load(wordListPath, &failure);
    if (!words)
        return fail(failure);
    if (words->size() == 0)
        return fail("The word list " + wordListPath + " holds no lower-case words");

    // Declared before the databases, so that it is destroyed after they are closed.
    std::unique_ptr<DataDirectory> dataDir;
    std::unique_ptr<Store> store;
    std::unique_ptr<Accounts> accounts;
    if (options.dataDir.empty()) {
        store = Store::inMemory();
        accounts = Accounts::open("", options.scrypt, &failure);
        if (!accounts)
            return fail(failure);
    } else {
        dataDir = DataDirectory::open(options.dataDir, &failure, options.directory);
        if (!dataDir)
            return fail(failure);
        // One failed write stops both databases: nothing is answered as saved after it.
        LeveldbOptions storage = options.storage;
        if (!storage.halt)
            storage.halt = std::make_shared<WriteHalt>([log = Log(options.log)](const std::string& line) {
                log.warning(LogTopic::Store, line + "; stopping");
                std::_Exit(EXIT_FAILURE);
            });
        store = Store::open(dataDir->storePath(), &failure, storage);
        if (store)
            accounts = Accounts::open(dataDir->authPath(), options.scrypt, &failure, nullptr, storage);
        if (!store || !accounts)
            return fail(dataDir->damaged(failure));
        accounts->setOutboxDirectory(dataDir->outboxPath());
        dataDir->markOpened();
    }
    accounts->setSessionIdleLimit(std::chrono::days(options.sessionIdleDays));
    if (options.wrapStore)
        store = options.wrapStore(std::move(store));

    const uint64_t seed =
        options.seed != 0 ? options.seed : (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    auto host = std::make_unique<HostImpl>(options, clock, std::move(dataDir), std::move(store),
                                           std::move(accounts), std::move(words), seed);
    if (options.schedule)
        host->startSchedule();
    return host;
}

} // namespace backend
