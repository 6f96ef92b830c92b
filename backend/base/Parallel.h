#pragma once
// Independent work spread over a few threads for the host's large batches (a game's results, a
// commit of thousands of documents). The calling thread takes its part and the call returns when
// every item is done; small batches run on the calling thread alone.

#include "backend/base/Worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace backend {

inline std::atomic<size_t>& batchThreadsSetting() {
    static std::atomic<size_t> setting{0};
    return setting;
}

// By default a few, so that the host leaves the machine's other cores to the players' requests.
inline size_t defaultBatchThreads() {
    static const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    return threads;
}

// The threads one batch is spread over, the calling thread included.
inline size_t batchThreads() {
    if (const size_t set = batchThreadsSetting().load(std::memory_order_relaxed))
        return set;
    return defaultBatchThreads();
}

// Sets the threads of later batches (1: the calling thread alone); 0 restores the default.
inline void setBatchThreads(size_t threads) {
    batchThreadsSetting().store(threads, std::memory_order_relaxed);
}

// The threads that help every batch, started by the first batch spread and ended at exit.
inline Worker& batchHelpers() {
    static Worker helpers("lx-parallel", std::max(batchThreads(), defaultBatchThreads()) - 1);
    return helpers;
}

// Calls f(i) once for every i in [0, count), taking `grain` consecutive items at a time; items are
// shared out as threads become free. f must not throw, and may run on several threads at once.
// The caller never waits for a helper that has not begun, so batches inside batches, or many at
// once, cannot wait on each other: whatever no helper took, the caller does.
template <class F> void parallelFor(size_t count, size_t grain, F&& f) {
    grain = std::max<size_t>(grain, 1);
    const size_t threads = std::min(batchThreads(), (count + grain - 1) / grain);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i)
            f(i);
        return;
    }
    // Outlives the call for helpers that begin after the last item was taken: they touch nothing else.
    struct Batch {
        size_t count;
        size_t grain;
        std::remove_reference_t<F>* f;
        std::atomic<size_t> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        size_t done = 0; // items run; under mutex

        void work() {
            for (size_t from; (from = next.fetch_add(grain, std::memory_order_relaxed)) < count;) {
                const size_t to = std::min(count, from + grain);
                for (size_t i = from; i < to; ++i)
                    (*f)(i);
                std::lock_guard lock(mutex);
                done += to - from;
                if (done == count)
                    finished.notify_all();
            }
        }
    };
    auto batch = std::make_shared<Batch>();
    batch->count = count;
    batch->grain = grain;
    batch->f = &f;
    for (size_t t = 1; t < threads; ++t)
        batchHelpers().post([batch] { batch->work(); });
    batch->work();
    std::unique_lock lock(batch->mutex);
    batch->finished.wait(lock, [&] { return batch->done == count; });
}

} // namespace backend
