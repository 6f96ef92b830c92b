#pragma once
// Independent work spread over a few threads for the host's large batches (a game's results, a
// commit of thousands of documents). The calling thread takes its part and the call returns when
// every item is done; small batches run on the calling thread alone.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace backend {

inline std::atomic<size_t>& batchThreadsSetting() {
    static std::atomic<size_t> setting{0};
    return setting;
}

// The threads one batch is spread over, the calling thread included: by default a few, so that the
// host leaves the machine's other cores to the players' requests.
inline size_t batchThreads() {
    if (const size_t set = batchThreadsSetting().load(std::memory_order_relaxed))
        return set;
    static const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    return threads;
}

// Sets the threads of later batches (1: the calling thread alone); 0 restores the default.
inline void setBatchThreads(size_t threads) {
    batchThreadsSetting().store(threads, std::memory_order_relaxed);
}

// Calls f(i) once for every i in [0, count), taking `grain` consecutive items at a time; items are
// shared out as threads become free. f must not throw, and may run on several threads at once.
template <class F> void parallelFor(size_t count, size_t grain, F&& f) {
    grain = std::max<size_t>(grain, 1);
    const size_t threads = std::min(batchThreads(), (count + grain - 1) / grain);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i)
            f(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t from; (from = next.fetch_add(grain, std::memory_order_relaxed)) < count;) {
            const size_t to = std::min(count, from + grain);
            for (size_t i = from; i < to; ++i)
                f(i);
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
}

} // namespace backend
