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
    {
        std::lock_guard lock(mutex_);
        if (places_.heldBy(address) >= placesPerAddress_)
            return Entry::AddressFull;
        const auto fromSession = bySession_.find(session);
        if (fromSession != bySession_.end() && fromSession->second >= placesPerSession_)
            return Entry::SessionFull;
        if (!places_.take(address))
            return Entry::QueueFull;
        ++bySession_[session];
    }
    const auto posted = pool_.post([this, address, session, read = std::move(read)] {
        leave(address, session);
        read();
    });
    if (posted == backend::Worker::Posted::Queued)
        return Entry::Queued;
    leave(address, session);
    return Entry::Stopped;
}

void ReadQueue::leave(const std::string& address, const std::string& session) {
    std::lock_guard lock(mutex_);
    places_.release(address);
    if (auto found = bySession_.find(session); --found->second == 0)
        bySession_.erase(found);
}

size_t ReadQueue::waiting() const {
    return places_.held();
}

} // namespace net
