#include "net/server/HashingTurns.h"

#include <algorithm>
#include <vector>

namespace net {

HashingTurns::HashingTurns(size_t places, size_t placesPerAddress, size_t placesPerNetwork, size_t keptPlaces,
                           int threads)
    : places_(places), placesPerAddress_(placesPerAddress), placesPerNetwork_(placesPerNetwork),
      keptPlaces_(std::min(keptPlaces, places)),
      pool_("lx-hash", size_t(std::max(threads, 1)), backend::AtStop::DropQueued) {}

HashingTurns::~HashingTurns() {
    stop();
}

bool HashingTurns::recentLocked(const Recent& recent, const std::string& key, Clock::time_point now) {
    auto it = recent.at.find(key);
    return it != recent.at.end() && now - it->second < kHashingRecent;
}

void HashingTurns::noteLocked(Recent& recent, const std::string& key, Clock::time_point now) {
    recent.at[key] = now;
    if (recent.at.size() < recent.sweepAt)
        return;
    std::erase_if(recent.at, [&](const auto& entry) { return now - entry.second >= kHashingRecent; });
    recent.sweepAt = std::max<size_t>(64, 2 * recent.at.size());
}

HashingTurns::Entry HashingTurns::enter(const Caller& caller, Work work) {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return Entry::Stopped;
    const auto now = Clock::now();
    const bool newcomer = !recentLocked(attempts_, caller.address, now) &&
                          !recentLocked(attempts_, caller.network, now) &&
                          !recentLocked(signIns_, caller.account, now);
    // Counted before the answer, so that a refused attempt makes its caller no newcomer either.
    noteLocked(attempts_, caller.address, now);
    noteLocked(attempts_, caller.network, now);
    const size_t open = newcomer ? places_ : places_ - keptPlaces_;
    if (queued_ >= open)
        return Entry::QueueFull;
    // Each share shrinks as more addresses and networks have a call waiting, down to one place.
    const auto share = [&](size_t busy, size_t most) {
        return std::clamp<size_t>((places_ - keptPlaces_) / std::max<size_t>(busy, 1), 1, most);
    };
    auto found = waiting_.find(caller.address);
    const size_t ofAddress = found == waiting_.end() ? 0 : found->second.size();
    if (ofAddress >= share(waiting_.size() + (ofAddress == 0), placesPerAddress_))
        return Entry::AddressFull;
    auto network = waitingByNetwork_.find(caller.network);
    const size_t ofNetwork = network == waitingByNetwork_.end() ? 0 : network->second;
    if (ofNetwork >= share(waitingByNetwork_.size() + (ofNetwork == 0), placesPerNetwork_))
        return Entry::NetworkFull;
    auto& queue = waiting_[caller.address];
    if (queue.empty())
        rotation_.push_back(caller.address);
    queue.push_back({caller.network, caller.account, newcomer, std::move(work)});
    ++waitingByNetwork_[caller.network];
    ++queued_;
    lock.unlock();
    // Refused only once stop() has begun, which hands this call `served` false.
    pool_.post([this] { turn(); });
    return Entry::Queued;
}

void HashingTurns::attempted(const std::string& address, const std::string& network) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    noteLocked(attempts_, address, now);
    noteLocked(attempts_, network, now);
}

void HashingTurns::signedIn(const std::string& account) {
    std::lock_guard lock(mutex_);
    noteLocked(signIns_, account, Clock::now());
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
        waitingByNetwork_.clear();
        rotation_.clear();
        queued_ = 0;
    }
    pool_.stop();
    for (auto& work : unserved)
        work(false);
}

bool HashingTurns::nextLocked(Waiting* next) {
    auto pick = [&](bool newcomers) {
        for (auto a = rotation_.begin(); a != rotation_.end(); ++a) {
            auto it = waiting_.find(*a);
            auto& queue = it->second;
            auto call = std::find_if(queue.begin(), queue.end(), [&](const Waiting& w) {
                return w.newcomer == newcomers && !hashing_.count(w.account);
            });
            if (call == queue.end())
                continue;
            *next = std::move(*call);
            queue.erase(call);
            --queued_;
            if (auto network = waitingByNetwork_.find(next->network); --network->second == 0)
                waitingByNetwork_.erase(network);
            const std::string address = *a;
            rotation_.erase(a);
            if (queue.empty())
                waiting_.erase(it);
            else
                rotation_.push_back(address); // to the back while it has more
            return true;
        }
        return false;
    };
    return pick(true) || pick(false);
}

void HashingTurns::turn() {
    std::unique_lock lock(mutex_);
    Waiting call;
    if (stopping_ || !nextLocked(&call))
        return;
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
