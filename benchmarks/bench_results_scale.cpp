// Writing the results of one game for 10,000 players of five words each (goal: at most 8 s, peak
// resident memory under 500 MB), and for 5,000 and 1,000 players of 74 words each, as many as the
// network host's players submit in a game; and the host's whole results phase for those games, its
// players holding the store listeners their clients' listeners come down to. Its own executable, so
// the peak it reports is this benchmark's alone.
#include "BenchGames.h"

#include "backend/Host.h"
#include "backend/base/Times.h"
#include "backend/game/Games.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <mutex>

using namespace backend;
using namespace bench;

namespace {

double heapMegabytes() {
    return double(mallinfo2().uordblks) / double(1 << 20);
}

void reportMemory(benchmark::State& state, double heapBefore) {
    state.counters["heapBefore_MB"] = heapBefore;
    state.counters["heapAfter_MB"] = heapMegabytes();
    state.counters["RSSAfter_MB"] = double(statusField("/proc/self/status", "VmRSS:")) / 1024.0;
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}

// Arguments: players, words each.
void BM_ResultsOfOneGame(benchmark::State& state) {
    Season season("lexaro-bench-scale", int(state.range(0)), 1, int(state.range(1)));
    double heapBefore = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        FinishedGame game = season.storeNext();
        heapBefore = heapMegabytes();
        state.ResumeTiming();
        season.writer.writeResults(game, game.start + 87s);
    }
    reportMemory(state, heapBefore);
}
BENCHMARK(BM_ResultsOfOneGame)
    ->Args({10000, 5})
    ->Args({5000, 74})
    ->Args({1000, 74})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The last result a listener was given, held as a client's hub holds it.
struct Held {
    std::mutex mutex;
    std::vector<Document> rows;
    std::optional<docs::Map> document;
};

// Arguments: players, words each. The time is the host's runDue once the results are due.
void BM_HostResultsPhase(benchmark::State& state) {
    const int players = int(state.range(0));
    TempDir dir("lexaro-bench-host-results");
    VirtualClock clock(kSeasonStart);
    HostOptions options;
    options.dataDir = dir.path();
    options.scrypt = ScryptCost{1024, 8, 1};
    options.schedule = false;
    options.seed = 5;
    options.log = [](LogTopic, LogLevel, const std::string&) {};
    Document game;
    auto host = hostWithAGame(state, options, clock, &game);
    if (!host)
        return;
    Store& store = host->store();
    const TimePoint start = fromTimestamp(*docs::timestampAt(game.data, "date"));
    storePlays(store, game.id, start, players, int(state.range(1)), 1, true);

    Held held;
    auto onRows = [&](const std::vector<Document>& rows) {
        std::lock_guard lock(held.mutex);
        held.rows = rows;
    };
    auto onDocument = [&](const std::optional<docs::Map>& doc) {
        std::lock_guard lock(held.mutex);
        held.document = doc;
    };
    std::vector<Store::ListenerId> listeners{
        store.listenQuery(Query{"games2", {}, "date", 1}, onRows),
        store.listenQuery(Query{"lastonline", {{"gameID", game.id}}, {}, {}}, onRows),
        store.listenDocument("testRatingDelta/" + game.id, onDocument)};
    for (int p = 0; p < players; ++p) {
        const std::string uid = playerId(p);
        listeners.push_back(store.listenDocument("users/" + uid, onDocument));
        listeners.push_back(store.listenQuery(
            Query{joined({"users/", uid, "/games2/", game.id, "/words"}), {}, {}, {}}, onRows));
    }

    double heapBefore = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        clock.set(start + kResultsDelay);
        heapBefore = heapMegabytes();
        state.ResumeTiming();
        host->runDue();
    }
    reportMemory(state, heapBefore);
    for (Store::ListenerId id : listeners)
        store.removeListener(id);
}
BENCHMARK(BM_HostResultsPhase)
    ->Args({5000, 74})
    ->Args({1000, 74})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
