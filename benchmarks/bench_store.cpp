// Store speed: commit fan-out to many listeners of one document, and queries over a large collection.

#include "backend/Store.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

using backend::Query;
using backend::Store;
using docs::Map;

namespace {

// One commit to a document that 1,000 listeners watch: every listener is told.
void BM_CommitFanOut(benchmark::State& state) {
    auto store = Store::inMemory();
    std::atomic<int64_t> calls{0};
    const int listeners = int(state.range(0));
    for (int i = 0; i < listeners; ++i)
        store->listenDocument("games2/current", [&calls](const auto&) { calls.fetch_add(1, std::memory_order_relaxed); });
    int64_t round = 0;
    for (auto _ : state) {
        auto status = store->set("games2/current", Map{{"round", ++round}, {"allletters", Map{{"A", 1}, {"B", 2}}}});
        benchmark::DoNotOptimize(status);
    }
    state.counters["calls"] = double(calls.load());
    state.SetItemsProcessed(state.iterations() * listeners);
}
BENCHMARK(BM_CommitFanOut)->Arg(1000);

// A commit elsewhere in the store must not cost anything for those listeners.
void BM_CommitUnwatchedBesideListeners(benchmark::State& state) {
    auto store = Store::inMemory();
    for (int i = 0; i < 1000; ++i)
        store->listenDocument("games2/current", [](const auto&) {});
    int64_t round = 0;
    for (auto _ : state) {
        auto status = store->set("lastonline/u1", Map{{"time", ++round}});
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_CommitUnwatchedBesideListeners);

std::unique_ptr<Store> filledStore(int documents) {
    auto store = Store::inMemory();
    std::vector<backend::Write> writes;
    for (int i = 0; i < documents; ++i) {
        writes.push_back({backend::Write::Kind::Set, "users/u" + std::to_string(i),
                          Map{{"rating", double((i * 7919) % 10007) / 10007.0},
                              {"country", i % 50 == 0 ? "FR" : "US"},
                              {"username", "player" + std::to_string(i)}}});
    }
    (void)store->commit(writes);
    return store;
}

void BM_QueryOrderedLimit1(benchmark::State& state) {
    auto store = filledStore(int(state.range(0)));
    const Query q{"users", {}, std::string("rating"), size_t(1)};
    for (auto _ : state)
        benchmark::DoNotOptimize(store->query(q));
}
BENCHMARK(BM_QueryOrderedLimit1)->Arg(10000);

void BM_QueryFiltered(benchmark::State& state) {
    auto store = filledStore(int(state.range(0)));
    const Query q{"users", {{"country", docs::Value("FR")}}, {}, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(store->query(q));
}
BENCHMARK(BM_QueryFiltered)->Arg(10000);

void BM_QueryFilteredOrdered(benchmark::State& state) {
    auto store = filledStore(int(state.range(0)));
    const Query q{"users", {{"country", docs::Value("FR")}}, std::string("rating"), size_t(10)};
    for (auto _ : state)
        benchmark::DoNotOptimize(store->query(q));
}
BENCHMARK(BM_QueryFilteredOrdered)->Arg(10000);

} // namespace
