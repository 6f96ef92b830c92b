#include "net/server/HashingTurns.h"

namespace net {

bool HashingTurns::enter(const std::string& address) {
    std::unique_lock lock(mutex_);
    auto found = waiting_.find(address);
    const size_t mine = found == waiting_.end() ? 0 : found->second.size();
    if (queued_ >= places_ || mine >= placesPerAddress_)
        return false;
    const uint64_t ticket = nextTicket_++;
    auto& queue = waiting_[address];
    if (queue.empty())
        rotation_.push_back(address);
    queue.push_back(ticket);
    ++queued_;
    nextLocked();
    turn_.wait(lock, [&] { return serving_ == ticket; });
    return true;
}

void HashingTurns::leave() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    nextLocked();
}

size_t HashingTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

void HashingTurns::nextLocked() {
    if (busy_ || rotation_.empty())
        return;
    const std::string address = std::move(rotation_.front());
    rotation_.pop_front();
    auto it = waiting_.find(address);
    serving_ = it->second.front();
    it->second.pop_front();
    --queued_;
    if (it->second.empty())
        waiting_.erase(it);
    else
        rotation_.push_back(address);
    busy_ = true;
    turn_.notify_all();
}

} // namespace net
