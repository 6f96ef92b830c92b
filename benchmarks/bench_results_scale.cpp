// Writing the results of one game for 10,000 players (goal: at most 8 s, peak resident memory under
// 500 MB); its own executable, so the peak it reports is this benchmark's alone.
#include "BenchGames.h"

#include <benchmark/benchmark.h>

using namespace backend;
using namespace bench;

namespace {

void BM_ResultsOfTenThousandPlayers(benchmark::State& state) {
    Season season("lexaro-bench-scale", int(state.range(0)), 1);
    for (auto _ : state) {
        state.PauseTiming();
        FinishedGame game = season.storeNext();
        state.ResumeTiming();
        season.writer.writeResults(game, game.start + 87s);
    }
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}
BENCHMARK(BM_ResultsOfTenThousandPlayers)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
