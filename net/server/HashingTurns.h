#pragma once
// Password hashing, which takes 128 MiB a hash at the built-in cost, on a few threads of its own: a
// bounded queue whose places are shared among addresses and served by turns, addresses that have
// not hashed lately first, and one hash of an account at a time, so that busy addresses cannot
// hold up a newcomer's sign-in behind their own, and no caller's thread waits for its turn.
// Thread-safe.

#include "backend/base/Worker.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace net {

// The calls waiting for a hash are bounded, two places per address, so a flood fails at once; the
// last places are kept for addresses that have not hashed lately, so that a dozen busy addresses
// leave a newcomer's sign-in a place and the next turn.
inline constexpr size_t kHashingPlaces = 16;
inline constexpr size_t kHashingPlacesPerAddress = 2;
inline constexpr size_t kHashingKeptPlaces = 4;
// An address that had a hash within this long is a busy one.
inline constexpr std::chrono::seconds kHashingRecent{60};

class HashingTurns {
public:
    // Runs on a hashing thread; `served` is false when the turns stopped before this one came.
    using Work = std::function<void(bool served)>;
    enum class Entry { Queued, QueueFull, AddressFull, Stopped };

    HashingTurns(size_t places, size_t placesPerAddress, size_t keptPlaces, int threads);
    ~HashingTurns();
    HashingTurns(const HashingTurns&) = delete;
    HashingTurns& operator=(const HashingTurns&) = delete;

    // Queues `work`, which hashes for `account`, for its turn; anything but Queued answers at once,
    // `work` dropped unrun: the queue or the address's share of it is full, or the turns stopped.
    [[nodiscard]] Entry enter(const std::string& address, const std::string& account, Work work);
    // Calls waiting for their turn.
    [[nodiscard]] size_t waiting() const;
    // Lets the running work end and hands every waiting one `served` false; later calls are turned
    // away. The destructor calls it.
    void stop();

private:
    struct Waiting {
        std::string account;
        Work work;
    };
    // Serves the next call that may run now, if any: one turn is posted per call queued and per
    // hash ended, so that a call held back while its account was hashed gets its turn.
    void turn();
    // The next call to serve, taken off the queue: addresses that have not hashed lately first,
    // each address in turn, skipping accounts being hashed. False when none may run now.
    bool nextLocked(std::string* address, Waiting* next, std::chrono::steady_clock::time_point now);
    [[nodiscard]] bool busyLocked(const std::string& address,
                                  std::chrono::steady_clock::time_point now) const;

    const size_t places_;
    const size_t placesPerAddress_;
    const size_t keptPlaces_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    size_t queued_ = 0;
    std::unordered_map<std::string, std::deque<Waiting>> waiting_;
    std::deque<std::string> rotation_;        // the addresses with a waiting call, in serving order
    std::unordered_set<std::string> hashing_; // the accounts being hashed now
    // When each address last had a hash, for as long as that makes it busy.
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastHash_;
    size_t sweepAt_ = 64;
    backend::Worker pool_; // last: its threads take turns once the rest is built
};

} // namespace net
