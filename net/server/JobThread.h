#pragma once
// One thread that runs the jobs posted to it, in the order they were posted: work that the posting
// thread (one of gRPC's few callback threads, the word writer) must not wait for.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace net {

class JobThread {
public:
    JobThread() : thread_([this] { run(); }) {}
    ~JobThread() { stop(); }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (jobs_.size() > 1)
                return; // already woken
            // Under the lock: once the job has run, the owner may destroy this object, and stop() cannot
            // get past the lock until this notify is done.
            posted_.notify_one();
        }
    }

    // Returns once every job posted before it has run; nothing posted afterwards runs.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        posted_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run() {
        std::vector<std::function<void()>> batch;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return; // stopping, with every posted job run
                batch.swap(jobs_);
            }
            for (std::function<void()>& job : batch)
                job();
            batch.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace net
