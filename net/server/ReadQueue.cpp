#include "net/server/ReadQueue.h"

#include <algorithm>

namespace net {

namespace {

size_t countOf(const std::unordered_map<std::string, size_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

void release(std::unordered_map<std::string, size_t>& counts, const std::string& key) {
    if (auto found = counts.find(key); --found->second == 0)
        counts.erase(found);
}

} // namespace

ReadQueue::ReadQueue(size_t places, size_t placesPerAddress, size_t placesPerSession, size_t keptPlaces,
                     int threads)
    : places_(places), placesPerAddress_(placesPerAddress), placesPerSession_(placesPerSession),
      keptPlaces_(std::min(keptPlaces, places)), pool_("lx-read", size_t(std::max(threads, 1))) {}

ReadQueue::Entry ReadQueue::enter(const std::string& address, const std::string& session,
                                  std::function<void()> read) {
    {
        std::lock_guard lock(mutex_);
        const size_t fromAddress = countOf(byAddress_, address);
        if (fromAddress >= placesPerAddress_)
            return Entry::AddressFull;
        if (countOf(bySession_, session) >= placesPerSession_)
            return Entry::SessionFull;
        if (queued_ >= (fromAddress > 0 ? places_ - keptPlaces_ : places_))
            return Entry::QueueFull;
        ++byAddress_[address];
        ++bySession_[session];
        ++queued_;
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
    --queued_;
    release(byAddress_, address);
    release(bySession_, session);
}

size_t ReadQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

} // namespace net
