#pragma once
// Refusals answered after a pause: a caller turned away for sending requests the host would not
// read is answered only once the pause is over, its request still unread, so that a client that
// retries at once makes a few calls a second instead of as many as the host can refuse, and the
// bytes it sends stay in its own buffers. Bounded per key and for the host: past either bound, a
// refusal is answered at once. Thread-safe.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

class HeldRefusals {
public:
    using Clock = std::chrono::steady_clock;

    HeldRefusals(Clock::duration pause, size_t perKey, size_t total)
        : pause_(pause), perKey_(perKey), total_(total) {}

    // Holds `answer` under `key` until the pause is over, or runs it at once when `key` or the host
    // holds its bound. Sets *id, when given, to the id to release it early with (0 when it ran at
    // once) before the answer can run.
    void hold(const std::string& key, std::function<void()> answer, std::atomic<uint64_t>* id = nullptr);
    // Runs `id`'s answer now if it is still held (its call was cancelled); else nothing.
    void release(uint64_t id);
    // Runs every answer whose pause is over.
    void releaseDue() { release(false); }
    // Runs every answer held, and from now on answers at once: the server stops.
    void stop() { release(true); }
    [[nodiscard]] size_t held() const;

private:
    struct Held {
        std::string key;
        Clock::time_point due;
        std::function<void()> answer;
    };
    void release(bool stopping);
    // Takes `id` out of the holds; its answer, to run outside the lock.
    std::function<void()> takeLocked(std::map<uint64_t, Held>::iterator it);

    const Clock::duration pause_;
    const size_t perKey_;
    const size_t total_;
    mutable std::mutex mutex_;
    std::map<uint64_t, Held> held_; // by id, so also by when they are due
    std::unordered_map<std::string, size_t> byKey_;
    uint64_t nextId_ = 1;
    bool stopped_ = false;
};

} // namespace net

namespace net {

// Requests being read, per key: at most `reading` at once, at most `waiting` more waiting their
// turn in order, so that one client's large requests are read one after another rather than all
// at once. Thread-safe.
class ReadingTurns {
public:
    ReadingTurns(size_t reading, size_t waiting) : reading_(reading), waiting_(waiting) {}

    enum class Entry { Started, Waiting, Full };
    // Runs `start` now when `key` has room to read (Started), or once a read of `key` ends
    // (Waiting, *id set to drop it with); Full, `start` dropped unrun, when `key` has as many waiting
    // as it may.
    Entry enter(const std::string& key, std::function<void()> start, uint64_t* id);
    // A read of `key` that started has ended: starts the next one waiting.
    void leave(const std::string& key);
    // Drops `id` when it is still waiting (its call was cancelled): whether it was.
    bool drop(const std::string& key, uint64_t id);

private:
    struct Key {
        size_t reading = 0;
        std::deque<std::pair<uint64_t, std::function<void()>>> waiting;
    };
    const size_t reading_;
    const size_t waiting_;
    std::mutex mutex_;
    std::unordered_map<std::string, Key> keys_; // only those reading
    uint64_t nextId_ = 1;
};

} // namespace net
