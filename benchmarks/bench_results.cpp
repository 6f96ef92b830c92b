// Writing the results of one game for 1,000 players whatever their history (goal: at most 1 s each,
// the 60-game case within 1.3 times the first game), and the statistics callables of a player with
// 2,000 games (goal: "personalStats" within 5 ms), on a store on disk; and how long one word's commit
// waits while the results of 5,000 players are written.
#include "BenchGames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>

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

// The results of one game while another thread commits words of the next one, one at a time, as
// verdicts do: the counters give the words' commit times in milliseconds.
void BM_WordCommitsWhileResultsAreWritten(benchmark::State& state) {
    Season season("lexaro-bench-overlap", int(state.range(0)), 0);
    std::vector<double> waits;
    for (auto _ : state) {
        state.PauseTiming();
        FinishedGame game = season.storeNext();
        const std::string nextGame = "game" + std::to_string(season.next);
        std::atomic<bool> done{false};
        state.ResumeTiming();
        std::thread words([&] {
            for (size_t n = 0; !done; ++n) {
                const std::string uid = playerId(int(n % size_t(season.players)));
                const auto began = std::chrono::steady_clock::now();
                std::string path = "users/" + uid;
                path.append("/games2/").append(nextGame).append("/words/w").append(std::to_string(n));
                (void)season.store->set(path, docs::Map{{"word", "w"}, {"totalvalue", int64_t(1)}});
                waits.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                        .count());
            }
        });
        season.writer.writeResults(game, game.start + 87s);
        done = true;
        words.join();
    }
    std::sort(waits.begin(), waits.end());
    auto at = [&](double q) { return waits.empty() ? 0.0 : waits[size_t(q * double(waits.size() - 1))]; };
    state.counters["words"] = double(waits.size());
    state.counters["word_p50_ms"] = at(0.5);
    state.counters["word_p99_ms"] = at(0.99);
    state.counters["word_max_ms"] = at(1.0);
}
BENCHMARK(BM_WordCommitsWhileResultsAreWritten)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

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
