#pragma once
// How many bytes of large messages the listener streams of a server write at once. Each fills
// socket buffers on both ends, and a game's results written to thousands of players at once pushed
// the kernel's TCP memory into pressure, where it drops packets and stalls whole connections for
// seconds.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace net {

class WriteTurns {
public:
    using Clock = std::chrono::steady_clock;

    class Waiter {
    public:
        // Given its turn, with its ticket; whether it took it (a waiter that has finished meanwhile
        // does not).
        virtual bool resume(uint64_t ticket) = 0;

    protected:
        ~Waiter() = default;
    };

    // Writes of up to `budget` bytes together, or one larger write alone. A write that has held its
    // turn for `longest` (a client that reads slowly, or not at all) goes on without it, so that it
    // holds nobody else back for longer.
    WriteTurns(size_t budget, Clock::duration longest) : free_(int64_t(budget)), longest_(longest) {}

    // The ticket of a turn taken now for a write of `bytes`, or 0 with `waiter` queued: it is
    // resumed in its turn, after those that came before it.
    uint64_t enter(size_t bytes, std::weak_ptr<Waiter> waiter, Clock::time_point now = Clock::now());
    // Ends the ticket's turn, and gives the bytes to those waiting; nothing if the turn was taken
    // back already.
    void leave(uint64_t ticket);
    // Takes back the turns held for `longest` or more and gives them on. Run every so often.
    void expire(Clock::time_point now = Clock::now());

private:
    struct Turn {
        Clock::time_point since;
        size_t bytes;
    };
    struct Waiting {
        std::weak_ptr<Waiter> waiter;
        size_t bytes;
    };

    // With the lock held.
    [[nodiscard]] bool fits(size_t bytes) const { return int64_t(bytes) <= free_ || held_.empty(); }
    uint64_t take(size_t bytes, Clock::time_point now);
    // With the lock held: starts the waiters at the front that fit now.
    void handOn(std::unique_lock<std::mutex>& lock, Clock::time_point now);

    std::mutex mutex_;
    int64_t free_; // below 0 while one write larger than the budget goes alone
    const Clock::duration longest_;
    uint64_t nextTicket_ = 1;
    std::map<uint64_t, Turn> held_; // by ticket, so the oldest first
    std::deque<Waiting> waiting_;
};

} // namespace net
