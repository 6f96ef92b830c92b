// Writing the results of one game for 1,000 players whatever their history (goal: at most 1 s each,
// the 60-game case within 1.3 times the first game), and the statistics callables of a player with
// 2,000 games (goal: "personalStats" within 5 ms), on a store on disk.
#include "BenchGames.h"

#include <benchmark/benchmark.h>

using namespace backend;
using namespace bench;

namespace {

constexpr int kPlayers = 1000;

// Each iteration writes the results of one more game; the argument is the games played before.
void BM_ResultsAfterEarlierGames(benchmark::State& state) {
    Season season("lexaro-bench-results", kPlayers, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        FinishedGame game = season.storeNext();
        state.ResumeTiming();
        season.writer.writeResults(game, game.start + 87s);
    }
    state.counters["players"] = kPlayers;
}
BENCHMARK(BM_ResultsAfterEarlierGames)
    ->Arg(0)
    ->Arg(5)
    ->Arg(20)
    ->Arg(60)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

Season& longSeason() {
    static Season season("lexaro-bench-stats", 1, 2000);
    return season;
}

void BM_PersonalStatsAfter2000Games(benchmark::State& state) {
    Season& season = longSeason();
    for (auto _ : state)
        season.writer.recomputePersonalStats(playerId(0), kSeasonStart);
}
BENCHMARK(BM_PersonalStatsAfter2000Games)->Unit(benchmark::kMillisecond);

void BM_StatsSummaryAfter2000Games(benchmark::State& state) {
    Season& season = longSeason();
    for (auto _ : state)
        season.writer.recomputeStatsSummary(playerId(0), kSeasonStart);
}
BENCHMARK(BM_StatsSummaryAfter2000Games)->Unit(benchmark::kMillisecond);

} // namespace
