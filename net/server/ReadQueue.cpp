/*
 * Admits one-shot reads against per-address, per-session and shared limits under one lock, and
 * posts one pool turn per read. Each turn takes the next read in fair order, frees its place and
 * session count, then runs the read outside the lock.
 */
#include "net/server/ReadQueue.h"

#include <algorithm>

namespace net {

// An address or prefix with no read waiting may take a kept place.
ReadQueue::ReadQueue(size_t places, size_t placesPerAddress, size_t placesPerSession, size_t keptPlaces,
                     int threads)
    : placesPerAddress_(placesPerAddress), placesPerSession_(placesPerSession),
      places_(places, keptPlaces, 1), pool_("lx-read", size_t(std::max(threads, 1))) {}

ReadQueue::Entry ReadQueue::enter(const std::string& address, const std::string& session,
                                  std::function<void()> read) {
    std::lock_guard lock(mutex_);
    // Checks run address, then session, then shared room: with 16 places per address, a
    // seventeenth read from one address is AddressFull whatever its session.
    if (places_.heldBy(address) >= placesPerAddress_)
        return Entry::AddressFull;
    const auto fromSession = bySession_.find(session);
    if (fromSession != bySession_.end() && fromSession->second >= placesPerSession_)
        return Entry::SessionFull;
    if (!places_.take(address))
        return Entry::QueueFull;
    // Posted under the lock, so that the turn, which takes it, finds the read queued.
    if (pool_.post([this] { turn(); }) != backend::Worker::Posted::Queued) {
        // The place taken just above is given back and no session count is recorded, so a stopped
        // pool leaves nothing held.
        places_.release(address);
        return Entry::Stopped;
    }
    ++bySession_[session];
    waiting_.push(addressPrefix(address), address, Waiting{address, session, std::move(read)});
    return Entry::Queued;
}

void ReadQueue::turn() {
    std::optional<Waiting> next;
    {
        std::lock_guard lock(mutex_);
        next = waiting_.take();
        places_.release(next->address);
        if (auto found = bySession_.find(next->session); --found->second == 0)
            bySession_.erase(found);
    }
    next->read();
}

size_t ReadQueue::waiting() const {
    return places_.held();
}

} // namespace net
