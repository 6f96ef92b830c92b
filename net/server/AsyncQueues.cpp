/*
 * Runs one thread per completion queue, hands each completed tag to its QueueEvent and, when a
 * tick is set, runs it between events. Shutdown goes in order: close() bars new requests, then
 * stop() waits for every Hold to leave, shuts the queues down and joins their threads.
 */
#include "net/server/AsyncQueues.h"

#include "backend/base/Worker.h"

#include <string>

namespace net {

void AsyncQueues::add(grpc::ServerBuilder& builder, int count) {
    for (int i = 0; i < count; ++i)
        queues_.push_back(builder.AddCompletionQueue());
}

void AsyncQueues::enter() {
    std::lock_guard lock(liveMutex_);
    ++live_;
}

void AsyncQueues::leave() {
    std::lock_guard lock(liveMutex_);
    // The last Hold to leave wakes stop(), which waits on this condition.
    if (--live_ == 0)
        allGone_.notify_all();
}

void AsyncQueues::every(std::chrono::milliseconds period, std::function<void()> tick) {
    period_ = period;
    tick_ = std::move(tick);
}

void AsyncQueues::tickIfDue() {
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    int64_t due = nextTick_.load(std::memory_order_relaxed);
    // The compare-exchange lets only one of the threads that find the tick due move the deadline
    // and run it; the others fail and skip it. nextTick_ starts at 0, so the first check after
    // serve() runs the tick at once.
    if (now >= due && nextTick_.compare_exchange_strong(due, now + std::chrono::nanoseconds(period_).count()))
        tick_();
}

void AsyncQueues::serve() {
    for (auto& owned : queues_)
        threads_.emplace_back([this, queue = owned.get(), number = threads_.size() + 1] {
            backend::nameThisThread("lx-queue-" + std::to_string(number));
            void* tag = nullptr;
            bool ok = false;
            for (;;) {
                // Without a tick, a thread waits for its next event however long it takes.
                const auto next =
                    tick_ ? queue->AsyncNext(&tag, &ok, std::chrono::system_clock::now() + period_)
                          : queue->AsyncNext(&tag, &ok, gpr_inf_future(GPR_CLOCK_REALTIME));
                if (next == grpc::CompletionQueue::SHUTDOWN)
                    return;
                if (next == grpc::CompletionQueue::GOT_EVENT)
                    static_cast<QueueEvent*>(tag)->completed(ok);
                if (tick_)
                    tickIfDue();
            }
        });
}

void AsyncQueues::close() {
    std::unique_lock lock(gate_);
    closed_ = true;
}

void AsyncQueues::stop() {
    close();
    if (stopped_)
        return;
    stopped_ = true;
    if (threads_.empty())
        return; // never served (the server did not start): the queues hold nothing
    {
        std::unique_lock lock(liveMutex_);
        // Waiting here first means no Hold owner can still be starting operations when the queues
        // are shut down.
        allGone_.wait(lock, [this] { return live_ == 0; });
    }
    for (auto& queue : queues_)
        queue->Shutdown();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
}

} // namespace net
