#pragma once
// One-shot document reads, off gRPC's callback pollers: a few threads of their own read the store,
// from a bounded queue in which each address and each session holds at most a fixed number of
// places, the places are shared fairly among the addresses and address prefixes with reads waiting
// (a FairShare), and the last places are kept for those with nothing waiting; so a flood of reads
// is refused at once, holds no poller, leaves a newcomer's read a place however many addresses
// flood, and leaves the other sessions behind a shared address theirs. The threads serve the
// prefixes in turn, and the addresses of a prefix in turn, so that a newcomer's read waits behind
// one read of each busy prefix at most, not behind a flood. Thread-safe.

#include "backend/base/Worker.h"
#include "net/server/FairQueue.h"
#include "net/server/FairShare.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

// A read takes the store a few milliseconds: the queue is far above what players ask at once.
inline constexpr size_t kReadPlaces = 256;
inline constexpr size_t kReadPlacesPerAddress = 16;
inline constexpr size_t kReadPlacesPerSession = 8;
inline constexpr size_t kReadKeptPlaces = 64;
inline constexpr int kReadThreads = 2;

class ReadQueue {
public:
    enum class Entry { Queued, QueueFull, AddressFull, SessionFull, Stopped };

    ReadQueue(size_t places, size_t placesPerAddress, size_t placesPerSession, size_t keptPlaces,
              int threads);
    // Queues `read` for `address` and `session` (the caller's session token; empty without one, and
    // then shared by every call without one); anything but Queued answers at once, `read` dropped unrun.
    [[nodiscard]] Entry enter(const std::string& address, const std::string& session,
                              std::function<void()> read);
    // Reads waiting for a thread.
    [[nodiscard]] size_t waiting() const;
    // Runs every read queued, then turns later ones away; the destructor calls it.
    void stop() { pool_.stop(); }

private:
    struct Waiting {
        std::string address;
        std::string session;
        std::function<void()> read;
    };
    // Runs the next read by the turns; one turn is posted per read queued.
    void turn();

    const size_t placesPerAddress_;
    const size_t placesPerSession_;
    mutable std::mutex mutex_; // over places_, bySession_ and waiting_ together
    FairShare places_;
    // Only sessions with reads waiting.
    std::unordered_map<std::string, size_t> bySession_;
    FairQueueBy<std::string, FairQueue<std::string, Waiting>> waiting_; // by prefix, then address
    backend::Worker pool_; // last: its threads read once the rest is built
};

} // namespace net
