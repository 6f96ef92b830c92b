// Store speed on a store on disk: one commit fanned out to 1,000 listeners of a document (goal: at
// most 5 ms), opening a store that holds 2,000 games of one player (goal: at most 20 ms) and the
// checks before a start on it (figures only), the cost of syncing words in groups (figures only), the
// newest-game and players-online queries over 20,000 games and 10,000 players (goal: at most 1 ms
// each), and words through the submission handler while 1,000 players hold the Play tab's
// players-online and stored-words listeners (goal: at least 50,000 words per second of CPU).
#include "BenchGames.h"

#include "backend/Host.h"
#include "backend/game/Games.h"
#include "backend/store/Leveldb.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

using namespace backend;
using namespace bench;
using docs::Map;

namespace {

void BM_CommitFanOut(benchmark::State& state) {
    TempDir dir("lexaro-bench-fanout");
    auto store = openStore(dir.path());
    std::atomic<int64_t> calls{0};
    const int listeners = int(state.range(0));
    for (int i = 0; i < listeners; ++i)
        store->listenDocument("games2/current",
                              [&calls](const auto&) { calls.fetch_add(1, std::memory_order_relaxed); });
    int64_t round = 0;
    for (auto _ : state) {
        auto status =
            store->set("games2/current", Map{{"round", ++round}, {"allletters", Map{{"A", 1}, {"B", 2}}}});
        benchmark::DoNotOptimize(status);
    }
    state.counters["calls"] = double(calls.load());
    state.SetItemsProcessed(state.iterations() * listeners);
}
BENCHMARK(BM_CommitFanOut)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A commit elsewhere in the store costs nothing for those listeners.
void BM_CommitUnwatchedBesideListeners(benchmark::State& state) {
    TempDir dir("lexaro-bench-unwatched");
    auto store = openStore(dir.path());
    for (int i = 0; i < 1000; ++i)
        store->listenDocument("games2/current", [](const auto&) {});
    int64_t round = 0;
    for (auto _ : state) {
        auto status = store->set("lastonline/u1", Map{{"time", ++round}});
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_CommitUnwatchedBesideListeners)->Unit(benchmark::kMicrosecond);

// A closed store holding 2,000 games of one player.
Season& closedSeason() {
    static Season* season = [] {
        auto* s = new Season("lexaro-bench-open", 1, 2000);
        s->store.reset(); // closed: each iteration opens it
        return s;
    }();
    return *season;
}

void BM_OpenStoreWith2000GamesOfOnePlayer(benchmark::State& state) {
    Season* season = &closedSeason();
    for (auto _ : state) {
        auto store = openStore(season->dir.path());
        benchmark::DoNotOptimize(store->get("users/" + playerId(0)));
        state.PauseTiming(); // closing waits for leveldb's background work: not part of opening
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStoreWith2000GamesOfOnePlayer)->Unit(benchmark::kMillisecond);

// The checks before a start on the same store: opened without writing, every record read with its
// checksum verified, and with range(0) every document decoded too.
void BM_StartChecksWith2000GamesOfOnePlayer(benchmark::State& state) {
    const std::string path = closedSeason().dir.path();
    const bool decode = state.range(0) != 0;
    const RecordCheck check =
        decode ? RecordCheck(unreadableStoreRecord)
               : RecordCheck([](std::string_view, std::string_view) { return std::string(); });
    size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        auto dry = openLeveldbDryRun(path, &error);
        if (!dry) {
            state.SkipWithError(error.c_str());
            return;
        }
        bytes = 0;
        const std::string why =
            unreadableLeveldbRecord(*dry->db, [&](std::string_view key, std::string_view value) {
                bytes += key.size() + value.size();
                return check(key, value);
            });
        if (!why.empty() || !syncedCount(*dry->db, &error)) {
            state.SkipWithError(why.empty() ? error.c_str() : why.c_str());
            return;
        }
        state.PauseTiming(); // as above: closing is not part of the checks
        dry.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_StartChecksWith2000GamesOfOnePlayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What putting writes on disk costs, per word: range(0) words committed in one commit, which the
// store syncs, as the word writer commits a group.
void BM_WordsSyncedInGroups(benchmark::State& state) {
    TempDir dir("lexaro-bench-sync");
    auto store = openStore(dir.path());
    const int group = int(state.range(0));
    int64_t n = 0;
    for (auto _ : state) {
        std::vector<Write> writes;
        writes.reserve(size_t(group));
        for (int i = 0; i < group; ++i)
            writes.push_back(
                {Write::Kind::Set, "users/u1/games2/g1/words/w" + std::to_string(n++),
                 Map{{"word", "word"}, {"totalvalue", int64_t(7)}, {"yourWordRank", int64_t(12)}}});
        auto status = store->commit(std::move(writes));
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations() * group);
}
BENCHMARK(BM_WordsSyncedInGroups)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

// 20,000 games two minutes apart, and 10,000 players online in one of the last 100 games each.
struct BusyStore {
    BusyStore() : store(openStore(dir.path())) {
        std::vector<Write> writes;
        const Map letters = storedLetters(boardLetters());
        for (int g = 0; g < 20000; ++g) {
            const std::string id = "game" + std::to_string(g);
            writes.push_back({Write::Kind::Set, "games2/" + id,
                              Map{{"gameID", id},
                                  {"date", stamp(kSeasonStart + std::chrono::minutes(2 * g))},
                                  {"allletters", letters}}});
            if (writes.size() == 2000) {
                (void)store->commit(std::move(writes));
                writes.clear();
            }
        }
        for (int p = 0; p < 10000; ++p) {
            writes.push_back({Write::Kind::Set, "lastonline/" + playerId(p),
                              Map{{"gameID", "game" + std::to_string(19999 - p % 100)},
                                  {"username", "name" + std::to_string(p)},
                                  {"lastonline", stamp(kSeasonStart)}}});
        }
        (void)store->commit(std::move(writes));
    }
    TempDir dir{"lexaro-bench-busy"};
    std::unique_ptr<Store> store;
};

BusyStore& busyStore() {
    static BusyStore busy;
    return busy;
}

void BM_NewestGameQuery(benchmark::State& state) {
    Store& store = *busyStore().store;
    const Query newest{"games2", {}, std::string("date"), size_t(1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.query(newest));
    state.counters["rows"] = double(store.query(newest).size());
}
BENCHMARK(BM_NewestGameQuery)->Unit(benchmark::kMicrosecond);

void BM_PlayersOnlineQuery(benchmark::State& state) {
    Store& store = *busyStore().store;
    const Query online{"lastonline", {{"gameID", docs::Value("game19999")}}, {}, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(store.query(online));
    state.counters["rows"] = double(store.query(online).size());
}
BENCHMARK(BM_PlayersOnlineQuery)->Unit(benchmark::kMicrosecond);

// Words submitted through the handler while every player holds both listeners: with range(1) 1, one
// call at a time; with more, that many calls in flight at once (one per player, as a server answering
// calls as they come has them), which the writer commits in groups. Each player submits 60 words, about
// what a busy player finds in a game: a player's stored-words view grows with its words, so a run
// of any other length would measure another game. Rates are per second of the process's CPU, the
// writer's and leveldb's threads included.
void BM_WordsThroughHandler(benchmark::State& state) {
    const int players = int(state.range(0));
    const int inFlight = int(state.range(1));
    TempDir dir("lexaro-bench-words");
    VirtualClock clock;
    HostOptions options;
    options.dataDir = dir.path();
    options.wordListPath = "/usr/share/dict/american-english";
    options.schedule = false;
    options.seed = 7;
    Document game;
    auto host = hostWithAGame(state, options, clock, &game);
    if (!host)
        return;
    Store& store = host->store();
    const BoardAnalysis board(*lettersFromDocument(*docs::mapAt(game.data, "allletters")), wordList());
    const auto& possible = board.possibleWords();

    std::atomic<int64_t> snapshots{0};
    auto count = [&snapshots](const std::vector<Document>&) {
        snapshots.fetch_add(1, std::memory_order_relaxed);
    };
    const Query online{"lastonline", {{"gameID", docs::Value(game.id)}}, {}, {}};
    std::vector<Write> users;
    users.reserve(size_t(players));
    for (int p = 0; p < players; ++p)
        users.push_back(
            {Write::Kind::Set, "users/" + playerId(p),
             Map{{"uid", playerId(p)}, {"username", "name" + std::to_string(p)}, {"country", "us"}}});
    (void)store.commit(std::move(users));
    for (int p = 0; p < players; ++p) {
        store.listenQuery(online, count);
        store.listenQuery(Query{"users/" + playerId(p) + "/games2/" + game.id + "/words", {}, {}, {}}, count);
    }
    const FunctionRegistry& functions = host->functions();
    auto payload = [&](int p, int k) {
        const std::string& word = possible[size_t(p * 131 + k * 17) % possible.size()].word;
        return docs::Value(Map{{"purpose", "wordsubmissionupdated"}, {"word", word}});
    };
    for (int p = 0; p < players; ++p) // every player has joined: the game is under way
        (void)functions.call("submitWordThree", CallContext{playerId(p)}, payload(p, 0));

    std::mutex mutex;
    std::condition_variable answered;
    int64_t n = 0;
    int64_t failed = 0;
    for (auto _ : state) {
        int waiting = inFlight;
        for (int i = 0; i < inFlight; ++i, ++n)
            functions.callAsync("submitWordThree", CallContext{playerId(int(n % players))},
                                payload(int(n % players), int(1 + n / players)), [&](const CallResult& r) {
                                    std::lock_guard lock(mutex);
                                    failed += r.error ? 1 : 0;
                                    if (--waiting == 0)
                                        answered.notify_one();
                                });
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return waiting == 0; });
    }
    if (failed != 0)
        state.SkipWithError("calls failed");
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.counters["snapshots"] = double(snapshots.load());
    state.counters["possibleWords"] = double(possible.size());
}
constexpr int kWordsPerPlayer = 60;
BENCHMARK(BM_WordsThroughHandler)
    ->Args({1000, 1})
    ->Iterations(int64_t{1000} * kWordsPerPlayer)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordsThroughHandler)
    ->Args({1000, 1000})
    ->Iterations(kWordsPerPlayer)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
