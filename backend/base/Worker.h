#pragma once
// The host's one kind of waiting thread: a queue with its own thread, or a small fixed pool, that
// runs what is posted to it in the order it was posted. Every thread of the host that waits for
// work is one of these, named so that `top -H` and gdb tell them apart.
//
// A post notifies under the queue's lock: once an item has run, its owner may destroy the worker,
// and stop() cannot get past that lock until the notification is done.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace backend {

// Names the calling thread in the system's thread list (its first 15 bytes: the system's limit).
void nameThisThread(const std::string& name);
// Writes one line naming the worker `name` destroyed from one of its own threads, and aborts.
[[noreturn]] void destroyedOnItsOwnThread(const std::string& name);

enum class AtStop {
    RunQueued,  // stop() returns once everything posted before it has run
    DropQueued, // stop() lets the items being handled end and drops the rest unrun
};

// Items of type Item, handed to `handle` on the worker's threads: with one thread, every item
// waiting at once (a batch, in order); with a pool, one item to each thread that is free.
template <class Item> class BasicWorker {
public:
    using Handler = std::function<void(std::vector<Item>& batch)>;
    enum class Posted { Queued, Full, Stopped };

    // `name` names the thread; a pool's threads get "-1", "-2", ... after it.
    BasicWorker(std::string name, Handler handle, size_t threads = 1, AtStop atStop = AtStop::RunQueued)
        : name_(std::move(name)), handle_(std::move(handle)), atStop_(atStop),
          threadCount_(std::max<size_t>(threads, 1)) {
        threads_.reserve(threadCount_);
        for (size_t i = 0; i < threadCount_; ++i)
            threads_.emplace_back(
                [this, i] { run(threadCount_ == 1 ? name_ : name_ + "-" + std::to_string(i + 1)); });
    }
    // A worker cannot end its own threads: destroyed from one of them, it stops the process with a
    // line that names it, rather than leave a thread running on the freed worker.
    ~BasicWorker() {
        if (onWorkerThread())
            destroyedOnItsOwnThread(name_);
        stop();
    }
    BasicWorker(const BasicWorker&) = delete;
    BasicWorker& operator=(const BasicWorker&) = delete;

    Posted post(Item item, size_t bound = kUnbounded) {
        return postMade([&] { return std::move(item); }, bound);
    }

    // Queues the item make() returns, made under the queue's lock, so that items made in turn (a
    // time read, a sequence number) are queued in that turn; unless stop() has begun or `bound`
    // items wait already, when make() is not called.
    template <class Make> Posted postMade(Make&& make, size_t bound = kUnbounded) {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return Posted::Stopped;
        if (queue_.size() - head_ >= bound)
            return Posted::Full;
        queue_.push_back(make());
        // A single thread already woken takes this item with the others.
        if (threadCount_ > 1 || queue_.size() - head_ == 1)
            posted_.notify_one();
        return Posted::Queued;
    }

    // Items waiting, not yet handed to a thread.
    [[nodiscard]] size_t waiting() const {
        std::lock_guard lock(mutex_);
        return queue_.size() - head_;
    }

    // The places the queue holds, waiting items and those handed out but not yet given back: what
    // its memory grows with.
    [[nodiscard]] size_t places() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

    // For a handler that paces itself: waits `period` unless stop() begins; false once it has.
    bool pause(std::chrono::steady_clock::duration period) {
        std::unique_lock lock(mutex_);
        return !stopped_.wait_for(lock, period, [this] { return stopping_; });
    }

    // Whether the caller runs on one of this worker's threads.
    [[nodiscard]] bool onWorkerThread() const {
        for (const std::thread& t : threads_)
            if (t.get_id() == std::this_thread::get_id())
                return true;
        return false;
    }

    // Refuses later posts, runs or drops what waits (AtStop), and returns once the threads have
    // ended; called on one of its own threads, it only refuses later posts. The destructor calls it.
    void stop() {
        std::vector<Item> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            if (atStop_ == AtStop::DropQueued) {
                dropped.assign(std::make_move_iterator(queue_.begin() + ptrdiff_t(head_)),
                               std::make_move_iterator(queue_.end()));
                queue_.clear();
                head_ = 0;
            }
            posted_.notify_all();
            stopped_.notify_all();
        }
        if (onWorkerThread())
            return;
        for (std::thread& t : threads_)
            if (t.joinable())
                t.join();
    }

    static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

private:
    static constexpr size_t kGiveBackAt = 64;

    void run(const std::string& name) {
        nameThisThread(name);
        std::vector<Item> batch;
        std::unique_lock lock(mutex_);
        for (;;) {
            posted_.wait(lock, [this] { return stopping_ || head_ < queue_.size(); });
            if (head_ == queue_.size())
                return; // stopping, with nothing left to run
            if (threadCount_ == 1) {
                batch.swap(queue_);
            } else {
                batch.push_back(std::move(queue_[head_]));
                ++head_;
                // The places handed out are given back once they are half the queue, so that a
                // queue that never drains holds at most twice what waits in it.
                if (head_ == queue_.size()) {
                    queue_.clear();
                    head_ = 0;
                } else if (head_ >= kGiveBackAt && head_ * 2 >= queue_.size()) {
                    queue_.erase(queue_.begin(), queue_.begin() + ptrdiff_t(head_));
                    head_ = 0;
                }
            }
            lock.unlock();
            handle_(batch);
            batch.clear();
            lock.lock();
        }
    }

    const std::string name_;
    const Handler handle_;
    const AtStop atStop_;
    const size_t threadCount_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable stopped_; // apart from posted_, so that a pause never takes a post's wake-up
    std::vector<Item> queue_;
    size_t head_ = 0; // a pool's next item in queue_
    bool stopping_ = false;
    std::vector<std::thread> threads_; // last: they start once the rest is built
};

// Jobs, each run once, in the order posted (a pool runs several at once).
class Worker : public BasicWorker<std::function<void()>> {
public:
    using Job = std::function<void()>;

    explicit Worker(std::string name, size_t threads = 1, AtStop atStop = AtStop::RunQueued)
        : BasicWorker(std::move(name), &runAll, threads, atStop) {}

    // Runs `tick` about once a `period` until stop() begins; the worker is busy with it meanwhile.
    void every(std::chrono::steady_clock::duration period, Job tick) {
        post([this, period, tick = std::move(tick)] {
            while (pause(period))
                tick();
        });
    }

private:
    static void runAll(std::vector<Job>& jobs) {
        for (Job& job : jobs) {
            job();
            job = nullptr; // what it holds goes before the next runs
        }
    }
};

} // namespace backend
