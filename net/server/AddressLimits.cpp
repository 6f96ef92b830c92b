#include "net/server/AddressLimits.h"

#include <arpa/inet.h>

#include <algorithm>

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
    return takeCounting(address).has_value();
}

std::optional<int> AddressLimits::takeCounting(const std::string& address) {
    std::lock_guard lock(mutex_);
    const backend::TimePoint now = clock_.now();
    auto& events = events_[address];
    pruneLocked(events, now);
    const int before = int(events.size());
    if (before >= limit_) {
        if (events.empty())
            events_.erase(address);
        return std::nullopt;
    }
    events.push_back(now);
    return before;
}

void AddressLimits::giveBack(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(address);
    if (it == events_.end() || it->second.empty())
        return;
    it->second.pop_back();
    if (it->second.empty())
        events_.erase(it);
}

namespace {

// One holder of an IPv6 /64 has endless addresses in it: the /64 counts as one address. An IPv4
// client of a dual-stack listener comes as a mapped address and counts as its own IPv4 address.
std::string ipv6Key(const std::string& bracketed) {
    const std::string text = bracketed.substr(1, bracketed.size() - 2);
    in6_addr address{};
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1)
        return bracketed;
    char out[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&address))
        return inet_ntop(AF_INET, &address.s6_addr[12], out, sizeof out) ? out : bracketed;
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return bracketed;
    std::fill(address.s6_addr + 8, address.s6_addr + 16, 0);
    return inet_ntop(AF_INET6, &address, out, sizeof out) ? "[" + std::string(out) + "]/64" : bracketed;
}

} // namespace

std::string peerAddress(const std::string& peer) {
    const size_t scheme = peer.find(':');
    std::string address = scheme == std::string::npos ? peer : peer.substr(scheme + 1);
    if (address.starts_with('[')) {
        const size_t close = address.find(']');
        return close == std::string::npos ? address : ipv6Key(address.substr(0, close + 1));
    }
    const size_t colon = address.find(':');
    if (colon != std::string::npos && address.find(':', colon + 1) == std::string::npos)
        address.resize(colon);
    return address;
}

} // namespace net
