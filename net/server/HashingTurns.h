#pragma once
// Password hashing, which takes 128 MiB a hash at the built-in cost, on a few threads of its own: a
// bounded queue whose places are shared among addresses and among their networks, newcomers served
// first and the others by turns, and one hash of an account at a time, so that busy addresses,
// however many, cannot hold up a newcomer's sign-in behind their own, and no caller's thread waits
// for its turn. Thread-safe.

#include "backend/base/Worker.h"
#include "net/server/FairQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace net {

// The calls waiting for a hash are bounded, so a flood fails at once. Their places are shared: an
// address's share, and its network's (a /24 or /56, which one holder may fill with addresses), is
// the open places divided among the addresses and networks with a call waiting, at least one and at
// most the bound below. The last places are kept for newcomers: callers whose address and network
// made no attempt within kHashingRecent, refused ones included, for an account that has not signed
// in within it. So with more busy addresses than hashes a minute, the busy ones are still no
// newcomers, and a newcomer's sign-in gets a place and the next turn.
inline constexpr size_t kHashingPlaces = 16;
inline constexpr size_t kHashingPlacesPerAddress = 2;
inline constexpr size_t kHashingPlacesPerNetwork = 4;
inline constexpr size_t kHashingKeptPlaces = 4;
inline constexpr std::chrono::seconds kHashingRecent{60};

class HashingTurns {
public:
    // Runs on a hashing thread; `served` is false when the turns stopped before this one came.
    using Work = std::function<void(bool served)>;
    enum class Entry { Queued, QueueFull, AddressFull, NetworkFull, Stopped };
    // Who asks for a hash: the address the limits count (see limitKey), its network (see
    // peerPrefix; the same key for a trusted network's client), and the account hashed for.
    struct Caller {
        std::string address;
        std::string network;
        std::string account;
    };

    HashingTurns(size_t places, size_t placesPerAddress, size_t placesPerNetwork, size_t keptPlaces,
                 int threads);
    ~HashingTurns();
    HashingTurns(const HashingTurns&) = delete;
    HashingTurns& operator=(const HashingTurns&) = delete;

    // Queues `work`, which hashes for the caller's account, for its turn; anything but Queued
    // answers at once, `work` dropped unrun: the queue, or the share of the address or of its
    // network, is full, or the turns stopped. Counts as an attempt whatever the answer.
    [[nodiscard]] Entry enter(const Caller& caller, Work work);
    // An attempt turned away before it asked for a place: the caller is no newcomer for a while.
    void attempted(const std::string& address, const std::string& network);
    // A right password of `account`: it is no newcomer for a while, from any address.
    void signedIn(const std::string& account);
    // Calls waiting for their turn.
    [[nodiscard]] size_t waiting() const;
    // Lets the running work end and hands every waiting one `served` false; later calls are turned
    // away. The destructor calls it.
    void stop();

private:
    struct Waiting {
        std::string network;
        std::string account;
        bool newcomer = false;
        Work work;
    };
    using Clock = std::chrono::steady_clock;
    // When each key was last seen, for as long as that is within kHashingRecent; the older ones go
    // whenever the map has doubled, so that keys seen once do not pile up.
    struct Recent {
        std::unordered_map<std::string, Clock::time_point> at;
        size_t sweepAt = 64;
    };
    // Serves the next call that may run now, if any: one turn is posted per call queued and per
    // hash ended, so that a call held back while its account was hashed gets its turn.
    void turn();
    // The next call to serve, taken off the queue: newcomers first, each address in turn, skipping
    // accounts being hashed. Nothing when none may run now.
    std::optional<Waiting> nextLocked();
    [[nodiscard]] static bool recentLocked(const Recent& recent, const std::string& key,
                                           Clock::time_point now);
    static void noteLocked(Recent& recent, const std::string& key, Clock::time_point now);

    const size_t places_;
    const size_t placesPerAddress_;
    const size_t placesPerNetwork_;
    const size_t keptPlaces_;
    mutable std::mutex mutex_;
    bool stopping_ = false;
    FairQueue<std::string, Waiting> waiting_; // by address
    std::unordered_map<std::string, size_t> waitingByNetwork_;
    std::unordered_set<std::string> hashing_; // the accounts being hashed now
    // The latest attempt of each address and network, and the latest sign-in of each account, for
    // as long as that makes them no newcomers.
    Recent attempts_;
    Recent signIns_;
    backend::Worker pool_; // last: its threads take turns once the rest is built
};

} // namespace net
