#include "backend/Host.h"

#include "backend/DataDirectory.h"
#include "backend/Games.h"
#include "backend/Handlers.h"
#include "backend/Players.h"
#include "backend/Results.h"
#include "backend/Times.h"
#include "backend/WordList.h"
#include "backend/WordNet.h"

#include <atomic>
#include <deque>
#include <exception>
#include <iostream>
#include <random>
#include <thread>

namespace backend {

namespace {

constexpr const char* kDefaultWordList = "/usr/share/dict/american-english";

class HostImpl final : public Host {
public:
    HostImpl(const HostOptions& options, Clock& clock, std::unique_ptr<DataDirectory> dataDir,
             std::unique_ptr<Store> store, std::unique_ptr<Accounts> accounts,
             std::shared_ptr<const WordList> words, uint64_t seed)
        : clock_(clock), dataDir_(std::move(dataDir)), store_(std::move(store)),
          accounts_(std::move(accounts)), words_(std::move(words)),
          players_(*store_, clock_, seed ^ 0x9e3779b97f4a7c15ull), wordNet_(options.wordNetDir),
          results_(*store_), boardRng_(seed), nextGameAt_(clock_.now()) {
        accounts_->onCreated([this](const std::string& uid) { reportFailure("player record", players_.createPlayer(uid)); });
        accounts_->onDeleted([this](const std::string& uid) { reportFailure("player removal", players_.removePlayer(uid)); });
        registerCallables(registry_, HostParts{*store_, *accounts_, clock_, players_, game_, wordNet_, results_});
        seedNewStore();
        resumeUnfinishedGame();
    }
    ~HostImpl() override { stop(); }

    Store& store() override { return *store_; }
    Accounts& accounts() override { return *accounts_; }
    const FunctionRegistry& functions() const override { return registry_; }
    Clock& clock() override { return clock_; }

    void runDue() override {
        std::lock_guard guard(scheduleMutex_);
        for (;;) {
            const TimePoint now = clock_.now();
            if (!awaitingResults_.empty() && awaitingResults_.front()->start + kResultsDelay <= now) {
                const auto game = awaitingResults_.front();
                awaitingResults_.pop_front();
                writeResults(*game, now);
                continue;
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
            while (!stopping_) {
                TimePoint due;
                {
                    std::lock_guard guard(scheduleMutex_);
                    due = nextGameAt_;
                    if (!awaitingResults_.empty())
                        due = std::min(due, awaitingResults_.front()->start + kResultsDelay);
                }
                clock_.waitUntil(due, [this] { return stopping_.load(); });
                if (!stopping_)
                    runDue();
            }
        });
    }

private:
    static void reportFailure(const char* what, const Status& status) {
        if (!status.ok())
            std::cerr << "Lexaro host: " << what << " failed: " << status.error << '\n';
    }

    void startGame(TimePoint start) {
        BoardAnalysis board = playableBoard(words_, boardRng_);
        auto game = std::make_shared<const LiveGame>(
            LiveGame{gameIdFor(start), start, lettersDocument(board.letters()), std::move(board)});
        // The judge knows the game before any app can see it.
        game_.set(game);
        reportFailure("new game", store_->set("games2/" + game->gameID, docs::Map{{"gameID", game->gameID},
                                                                                {"date", toTimestamp(start)},
                                                                                {"allletters", game->allletters}}));
        awaitingResults_.push_back(game);
    }

    void writeResults(const LiveGame& game, TimePoint now) {
        try {
            results_.writeResults(FinishedGame{game.gameID, game.start, game.allletters, &game.board}, now);
        } catch (const std::exception& e) {
            std::cerr << "Lexaro host: results of game " << game.gameID << " failed: " << e.what() << '\n';
        }
    }

    void seedNewStore() {
        if (store_->get("ads/showads"))
            return;
        const docs::Timestamp now = toTimestamp(clock_.now());
        reportFailure("seed documents",
                      store_->commit({
                          {Write::Kind::Set, "ads/showads", docs::Map{{"showads", true}, {"numgames", 15}, {"seconds", 7200}}},
                          {Write::Kind::Set, "announcements/welcome",
                           docs::Map{{"title", "Welcome to Lexaro"},
                                     {"subtitle", "A new game every two minutes"},
                                     {"content", "Everyone plays the same letters at the same time. Find your three "
                                                 "best words before the 85 seconds run out."},
                                     {"active", true},
                                     {"date", now}}},
                      }));
    }

    // A game whose results a previous run never wrote gets them from this run's schedule.
    void resumeUnfinishedGame() {
        const auto latest = store_->query(Query{"games2", {}, "date", 1});
        if (latest.empty() || docs::find(latest.front().data, "allranks"))
            return;
        const docs::Map& doc = latest.front().data;
        const auto date = docs::timestampAt(doc, "date");
        const docs::Map* allletters = docs::mapAt(doc, "allletters");
        const auto letters = allletters ? lettersFromDocument(*allletters) : std::nullopt;
        if (!date || !letters)
            return;
        awaitingResults_.push_back(std::make_shared<const LiveGame>(
            LiveGame{latest.front().id, fromTimestamp(*date), *allletters, BoardAnalysis(*letters, words_)}));
    }

    Clock& clock_;
    std::unique_ptr<DataDirectory> dataDir_; // outlives the databases: it records them once they are closed
    std::unique_ptr<Store> store_;
    std::unique_ptr<Accounts> accounts_;
    std::shared_ptr<const WordList> words_;
    Players players_;
    WordNet wordNet_;
    ResultsWriter results_;
    RunningGame game_;
    FunctionRegistry registry_;

    std::mutex scheduleMutex_;
    std::mt19937_64 boardRng_;
    TimePoint nextGameAt_;
    std::deque<std::shared_ptr<const LiveGame>> awaitingResults_;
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

    const std::string& wordListPath = options.wordListPath.empty() ? std::string(kDefaultWordList) : options.wordListPath;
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
        dataDir = DataDirectory::open(options.dataDir, &failure);
        if (!dataDir)
            return fail(failure);
        store = Store::open(dataDir->storePath(), &failure);
        if (store)
            accounts = Accounts::open(dataDir->authPath(), options.scrypt, &failure);
        if (!store || !accounts)
            return fail(dataDir->damaged(failure));
        accounts->setOutboxDirectory(dataDir->outboxPath());
        dataDir->markOpened();
    }

    const uint64_t seed = options.seed != 0 ? options.seed : (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    auto host = std::make_unique<HostImpl>(options, clock, std::move(dataDir), std::move(store),
                                           std::move(accounts), std::move(words), seed);
    if (options.schedule)
        host->startSchedule();
    return host;
}

} // namespace backend
