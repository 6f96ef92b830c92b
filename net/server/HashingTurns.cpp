#include "net/server/HashingTurns.h"

#include <algorithm>

namespace net {

HashingTurns::HashingTurns(size_t places, size_t placesPerAddress, size_t keptPlaces, int threads)
    : places_(places), placesPerAddress_(placesPerAddress), keptPlaces_(std::min(keptPlaces, places)) {
    threads_.reserve(size_t(std::max(threads, 1)));
    for (int i = 0; i < std::max(threads, 1); ++i)
        threads_.emplace_back([this] { run(); });
}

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
    std::lock_guard lock(mutex_);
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
    wake_.notify_one();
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
    wake_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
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

void HashingTurns::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::string address;
        Waiting call;
        wake_.wait(
            lock, [&] { return stopping_ || nextLocked(&address, &call, std::chrono::steady_clock::now()); });
        if (stopping_)
            return;
        const auto now = std::chrono::steady_clock::now();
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
        // An account's next call may have waited for this one.
        wake_.notify_all();
    }
}

} // namespace net
