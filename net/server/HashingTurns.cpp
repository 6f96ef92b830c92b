/*
 * Admits hashing calls into a bounded wait shared fairly among addresses and networks, and runs
 * them on a pool, one call per account at a time. enter decides under the mutex and posts one turn
 * per queued call; each turn takes the next call, newcomers first, and runs its work outside the
 * lock. attempts_ and signIns_ remember recent callers, so a caller seen lately cannot use the
 * kept places. stop drains the wait and hands each unserved work false.
 */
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
    // Stale entries are swept only once the map reaches sweepAt, which then becomes twice what is
    // left, at least 64, so sweeping costs little per note.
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
    // Kept places are open only to newcomers: with places 100 and kept 20, a known caller is
    // refused once 80 calls wait.
    const size_t open = newcomer ? places_ : places_ - keptPlaces_;
    if (waiting_.size() >= open)
        return Entry::QueueFull;
    // Each share shrinks as more addresses and networks have a call waiting, down to one place.
    const auto share = [&](size_t busy, size_t most) {
        return std::clamp<size_t>((places_ - keptPlaces_) / std::max<size_t>(busy, 1), 1, most);
    };
    const size_t ofAddress = waiting_.sizeOf(caller.address);
    // A caller not yet waiting counts itself among the busy keys: with places 100, kept 20 and
    // seven addresses waiting, a new one gets 80 / 8 = 10, capped by placesPerAddress_.
    if (ofAddress >= share(waiting_.keys() + (ofAddress == 0), placesPerAddress_))
        return Entry::AddressFull;
    auto network = waitingByNetwork_.find(caller.network);
    const size_t ofNetwork = network == waitingByNetwork_.end() ? 0 : network->second;
    if (ofNetwork >= share(waitingByNetwork_.size() + (ofNetwork == 0), placesPerNetwork_))
        return Entry::NetworkFull;
    waiting_.push(caller.address, Waiting{caller.network, caller.account, newcomer, std::move(work)});
    ++waitingByNetwork_[caller.network];
    // Unlocked before posting, so the posted turn can take the mutex at once.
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
    return waiting_.size();
}

void HashingTurns::stop() {
    std::vector<Work> unserved;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.drain([&](Waiting&& call) { unserved.push_back(std::move(call.work)); });
        waitingByNetwork_.clear();
    }
    pool_.stop();
    // Unserved works are called after the lock is released and the pool stopped, so none runs
    // under the mutex.
    for (auto& work : unserved)
        work(false);
}

std::optional<HashingTurns::Waiting> HashingTurns::nextLocked() {
    const auto pick = [&](bool newcomers) {
        return waiting_.take(
            [&](const Waiting& w) { return w.newcomer == newcomers && !hashing_.contains(w.account); });
    };
    // Newcomers go first; a call whose account is already hashing is skipped, so each account
    // hashes one call at a time.
    auto next = pick(true);
    if (!next)
        next = pick(false);
    if (next) {
        // The network's count exists, since enter added to it when it queued this call.
        if (auto network = waitingByNetwork_.find(next->network); --network->second == 0)
            waitingByNetwork_.erase(network);
    }
    return next;
}

void HashingTurns::turn() {
    std::unique_lock lock(mutex_);
    if (stopping_)
        return;
    std::optional<Waiting> call = nextLocked();
    // When every waiting call's account is busy, this turn just ends; the turn that frees the
    // account posts another.
    if (!call)
        return;
    hashing_.insert(call->account);
    // The work runs outside the lock, so enter and other turns carry on meanwhile.
    lock.unlock();
    call->work(true);
    lock.lock();
    hashing_.erase(call->account);
    const bool more = !waiting_.empty();
    lock.unlock();
    // An account's next call may have waited for this one.
    if (more)
        pool_.post([this] { turn(); });
}

} // namespace net
