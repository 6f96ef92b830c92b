#include "net/server/HashingTurns.h"

#include <algorithm>
#include <vector>

namespace net {

HashingTurns::HashingTurns(size_t places, size_t placesPerAddress, size_t keptPlaces, int threads)
    : places_(places), placesPerAddress_(placesPerAddress), keptPlaces_(std::min(keptPlaces, places)),
      pool_("lx-hash", size_t(std::max(threads, 1)), backend::AtStop::DropQueued) {}

HashingTurns::~HashingTurns() {
    stop();
}

bool HashingTurns::busyLocked(const std::string& address, std::chrono::steady_clock::time_point now) const {
    if (waiting_.count(address))
        return true;
    auto it = lastHash_.find(address);
    return it != lastHash_.end() && now - it->second < kHashingRecent;
}

HashingTurns::Entry HashingTurns::enter(const std::string& address, const std::string& account, Work work) {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return Entry::Stopped;
    auto found = waiting_.find(address);
    if (found != waiting_.end() && found->second.size() >= placesPerAddress_)
        return Entry::AddressFull;
    const size_t open =
        busyLocked(address, std::chrono::steady_clock::now()) ? places_ - keptPlaces_ : places_;
    if (queued_ >= open)
        return Entry::QueueFull;
    auto& queue = waiting_[address];
    if (queue.empty())
        rotation_.push_back(address);
    queue.push_back({account, std::move(work)});
    ++queued_;
    lock.unlock();
    // Refused only once stop() has begun, which hands this call `served` false.
    pool_.post([this] { turn(); });
    return Entry::Queued;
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
            for (auto& call : queue)
                unserved.push_back(std::move(call.work));
        waiting_.clear();
        rotation_.clear();
        queued_ = 0;
    }
    pool_.stop();
    for (auto& work : unserved)
        work(false);
}

bool HashingTurns::nextLocked(std::string* address, Waiting* next,
                              std::chrono::steady_clock::time_point now) {
    auto pick = [&](bool fresh) {
        for (auto a = rotation_.begin(); a != rotation_.end(); ++a) {
            auto it = waiting_.find(*a);
            auto last = lastHash_.find(*a);
            if ((last == lastHash_.end() || now - last->second >= kHashingRecent) != fresh)
                continue;
            auto& queue = it->second;
            auto call = std::find_if(queue.begin(), queue.end(),
                                     [&](const Waiting& w) { return !hashing_.count(w.account); });
            if (call == queue.end())
                continue;
            *address = *a;
            *next = std::move(*call);
            queue.erase(call);
            --queued_;
            rotation_.erase(a);
            if (queue.empty())
                waiting_.erase(it);
            else
                rotation_.push_back(*address); // to the back while it has more
            return true;
        }
        return false;
    };
    return pick(true) || pick(false);
}

void HashingTurns::turn() {
    std::unique_lock lock(mutex_);
    std::string address;
    Waiting call;
    const auto now = std::chrono::steady_clock::now();
    if (stopping_ || !nextLocked(&address, &call, now))
        return;
    lastHash_[address] = now;
    // Addresses seen once must not pile up: the idle ones go whenever the map has doubled.
    if (lastHash_.size() >= sweepAt_) {
        std::erase_if(lastHash_, [&](const auto& entry) { return now - entry.second >= kHashingRecent; });
        sweepAt_ = std::max<size_t>(64, 2 * lastHash_.size());
    }
    hashing_.insert(call.account);
    lock.unlock();
    call.work(true);
    lock.lock();
    hashing_.erase(call.account);
    const bool more = queued_ > 0;
    lock.unlock();
    // An account's next call may have waited for this one.
    if (more)
        pool_.post([this] { turn(); });
}

} // namespace net
