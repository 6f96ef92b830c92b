#include "net/server/ReadQueue.h"

#include <algorithm>

namespace net {

ReadQueue::ReadQueue(size_t places, size_t placesPerAddress, size_t keptPlaces, int threads)
    : places_(places), placesPerAddress_(placesPerAddress), keptPlaces_(std::min(keptPlaces, places)),
      pool_("lx-read", size_t(std::max(threads, 1))) {}

ReadQueue::Entry ReadQueue::enter(const std::string& address, std::function<void()> read) {
    {
        std::lock_guard lock(mutex_);
        auto found = waiting_.find(address);
        const size_t mine = found == waiting_.end() ? 0 : found->second;
        if (mine >= placesPerAddress_)
            return Entry::AddressFull;
        if (queued_ >= (mine > 0 ? places_ - keptPlaces_ : places_))
            return Entry::QueueFull;
        ++waiting_[address];
        ++queued_;
    }
    const auto posted = pool_.post([this, address, read = std::move(read)] {
        leave(address);
        read();
    });
    if (posted == backend::Worker::Posted::Queued)
        return Entry::Queued;
    leave(address);
    return Entry::Stopped;
}

void ReadQueue::leave(const std::string& address) {
    std::lock_guard lock(mutex_);
    --queued_;
    if (auto found = waiting_.find(address); --found->second == 0)
        waiting_.erase(found);
}

size_t ReadQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return queued_;
}

} // namespace net
