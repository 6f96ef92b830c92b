#pragma once
// Turns at password hashing, which takes 128 MiB a hash at the built-in cost: one hash at a time,
// and a bounded queue whose places are shared among addresses and served by turns, so that one
// address cannot hold up another's sign-in behind its own. Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

class HashingTurns {
public:
    HashingTurns(size_t places, size_t placesPerAddress)
        : places_(places), placesPerAddress_(placesPerAddress) {}

    // Waits for the caller's turn and returns true; false at once when the queue, or the address's
    // share of it, is full. A true answer must be followed by leave().
    [[nodiscard]] bool enter(const std::string& address);
    void leave();
    // Calls waiting for their turn.
    [[nodiscard]] size_t waiting() const;

private:
    // Gives the next turn when no hash runs: to the first waiting address in rotation.
    void nextLocked();

    const size_t places_;
    const size_t placesPerAddress_;
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    bool busy_ = false;
    uint64_t nextTicket_ = 1;
    uint64_t serving_ = 0;
    size_t queued_ = 0;
    std::unordered_map<std::string, std::deque<uint64_t>> waiting_;
    std::deque<std::string> rotation_; // the addresses with a waiting call, in serving order
};

// Holds a turn for a scope.
class HashingTurn {
public:
    HashingTurn(HashingTurns& turns, const std::string& address)
        : turns_(turns), held_(turns.enter(address)) {}
    ~HashingTurn() {
        if (held_)
            turns_.leave();
    }
    HashingTurn(const HashingTurn&) = delete;
    HashingTurn& operator=(const HashingTurn&) = delete;
    [[nodiscard]] bool held() const { return held_; }

private:
    HashingTurns& turns_;
    const bool held_;
};

} // namespace net
