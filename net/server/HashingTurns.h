#pragma once
// Password hashing, which takes 128 MiB a hash at the built-in cost, on one thread of its own: one
// hash at a time, and a bounded queue whose places are shared among addresses and served by turns,
// so that one address cannot hold up another's sign-in behind its own, and no caller's thread waits
// for its turn. Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace net {

// One hash at a time: 128 MiB each at the built-in cost. The calls waiting for it are bounded, two
// places per address, so a flood fails at once and another address's sign-in waits for few hashes.
inline constexpr size_t kHashingPlaces = 16;
inline constexpr size_t kHashingPlacesPerAddress = 2;

class HashingTurns {
public:
    // Runs on the hashing thread; `served` is false when the turns stopped before this one came.
    using Work = std::function<void(bool served)>;

    HashingTurns(size_t places, size_t placesPerAddress);
    ~HashingTurns();
    HashingTurns(const HashingTurns&) = delete;
    HashingTurns& operator=(const HashingTurns&) = delete;

    // Queues `work` for its turn and returns true; false at once, `work` dropped unrun, when the
    // queue or the address's share of it is full, or the turns have stopped.
    [[nodiscard]] bool enter(const std::string& address, Work work);
    // Calls waiting for their turn.
    [[nodiscard]] size_t waiting() const;
    // Lets the running work end and hands every waiting one `served` false; later calls are turned
    // away. The destructor calls it.
    void stop();

private:
    void run();

    const size_t places_;
    const size_t placesPerAddress_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    size_t queued_ = 0;
    std::unordered_map<std::string, std::deque<Work>> waiting_;
    std::deque<std::string> rotation_; // the addresses with a waiting call, in serving order
    std::thread thread_;
};

} // namespace net
