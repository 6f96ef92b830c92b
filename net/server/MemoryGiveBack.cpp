#include "net/server/MemoryGiveBack.h"

#include <malloc.h>

namespace net {

MemoryGiveBack::MemoryGiveBack() : thread_([this] { run(); }) {}

MemoryGiveBack::~MemoryGiveBack() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MemoryGiveBack::request() {
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
        wake_.notify_one();
    }
}

int MemoryGiveBack::trims() const {
    std::lock_guard lock(mutex_);
    return trims_;
}

void MemoryGiveBack::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || wanted_; });
        if (stopping_)
            return;
        wanted_ = false;
        lock.unlock();
        malloc_trim(0);
        lock.lock();
        ++trims_;
        // Requests in the interval wait for its end and are served by one trim.
        if (wake_.wait_for(lock, kInterval, [this] { return stopping_; }))
            return;
    }
}

} // namespace net
