#include "net/server/HashingTurns.h"

#include <vector>

namespace net {

HashingTurns::HashingTurns(size_t places, size_t placesPerAddress)
    : places_(places), placesPerAddress_(placesPerAddress), thread_([this] { run(); }) {}

HashingTurns::~HashingTurns() {
    stop();
}

bool HashingTurns::enter(const std::string& address, Work work) {
    std::lock_guard lock(mutex_);
    auto found = waiting_.find(address);
    const size_t mine = found == waiting_.end() ? 0 : found->second.size();
    if (stopping_ || queued_ >= places_ || mine >= placesPerAddress_)
        return false;
    auto& queue = waiting_[address];
    if (queue.empty())
        rotation_.push_back(address);
    queue.push_back(std::move(work));
    ++queued_;
    wake_.notify_one();
    return true;
}

size_t HashingTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

void HashingTurns::stop() {
    std::vector<Work> unserved;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [address, queue] : waiting_)
            for (auto& work : queue)
                unserved.push_back(std::move(work));
        waiting_.clear();
        rotation_.clear();
        queued_ = 0;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    for (auto& work : unserved)
        work(false);
}

void HashingTurns::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !rotation_.empty(); });
        if (stopping_)
            return;
        // The first waiting address in rotation; it goes to the back while it has more.
        const std::string address = std::move(rotation_.front());
        rotation_.pop_front();
        auto it = waiting_.find(address);
        Work work = std::move(it->second.front());
        it->second.pop_front();
        --queued_;
        if (it->second.empty())
            waiting_.erase(it);
        else
            rotation_.push_back(address);
        lock.unlock();
        work(true);
        lock.lock();
    }
}

} // namespace net
