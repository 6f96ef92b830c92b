#include "net/server/AddressLimits.h"

namespace net {

void AddressLimits::pruneLocked(std::deque<backend::TimePoint>& events, backend::TimePoint now) const {
    while (!events.empty() && events.front() <= now - window_)
        events.pop_front();
}

bool AddressLimits::allows(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(address);
    if (it == events_.end())
        return limit_ > 0;
    pruneLocked(it->second, clock_.now());
    if (it->second.empty()) {
        events_.erase(it);
        return limit_ > 0;
    }
    return int(it->second.size()) < limit_;
}

void AddressLimits::record(const std::string& address) {
    std::lock_guard lock(mutex_);
    const backend::TimePoint now = clock_.now();
    auto& events = events_[address];
    pruneLocked(events, now);
    events.push_back(now);
    // Addresses seen once and never again must not pile up: drop the idle ones now and then.
    if (events_.size() > 4096) {
        for (auto i = events_.begin(); i != events_.end();) {
            pruneLocked(i->second, now);
            i = i->second.empty() ? events_.erase(i) : std::next(i);
        }
    }
}

bool AddressLimits::take(const std::string& address) {
    if (!allows(address))
        return false;
    record(address);
    return true;
}

std::string peerAddress(const std::string& peer) {
    const size_t scheme = peer.find(':');
    std::string address = scheme == std::string::npos ? peer : peer.substr(scheme + 1);
    if (address.starts_with('[')) {
        const size_t close = address.find(']');
        return close == std::string::npos ? address : address.substr(0, close + 1);
    }
    const size_t colon = address.find(':');
    if (colon != std::string::npos && address.find(':', colon + 1) == std::string::npos)
        address.resize(colon);
    return address;
}

} // namespace net
