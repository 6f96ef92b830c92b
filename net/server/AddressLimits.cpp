#include "net/server/AddressLimits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace net {

void AddressLimits::pruneLocked(std::deque<backend::TimePoint>& events, backend::TimePoint now) const {
    while (!events.empty() && events.front() <= now - window_)
        events.pop_front();
}

void AddressLimits::sweepLocked(backend::TimePoint now) {
    if (now - lastSweep_ < window_ && events_.size() < sweepAt_)
        return;
    for (auto i = events_.begin(); i != events_.end();) {
        pruneLocked(i->second, now);
        i = i->second.empty() ? events_.erase(i) : std::next(i);
    }
    lastSweep_ = now;
    sweepAt_ = std::max<size_t>(1024, 2 * events_.size());
}

size_t AddressLimits::entries() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

bool AddressLimits::take(const std::string& address) {
    return takeCounting(address).has_value();
}

std::optional<int> AddressLimits::takeCounting(const std::string& address) {
    std::lock_guard lock(mutex_);
    const backend::TimePoint now = clock_.now();
    sweepLocked(now);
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

bool AddressLimits::full(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = events_.find(address);
    if (it == events_.end())
        return false;
    pruneLocked(it->second, clock_.now());
    if (!it->second.empty())
        return int(it->second.size()) >= limit_;
    events_.erase(it);
    return false;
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

void KnownNetworks::signedIn(const std::string& account, const std::string& network) {
    std::lock_guard lock(mutex_);
    const backend::TimePoint now = clock_.now();
    auto& seen = seen_[account];
    std::erase_if(seen, [&](const Seen& s) { return s.network == network || now - s.at >= keep_; });
    seen.insert(seen.begin(), Seen{network, now});
    if (seen.size() > perAccount_)
        seen.resize(perAccount_);
    if (seen_.size() <= accounts_)
        return;
    // Full: the accounts signed in longest ago go, half of them, so the next sweep is far off.
    std::vector<std::pair<backend::TimePoint, std::string>> latest;
    latest.reserve(seen_.size());
    for (const auto& [key, networks] : seen_)
        latest.emplace_back(networks.front().at, key);
    const auto middle = latest.begin() + ptrdiff_t(latest.size() / 2);
    std::nth_element(latest.begin(), middle, latest.end());
    for (auto it = latest.begin(); it != middle; ++it)
        seen_.erase(it->second);
}

bool KnownNetworks::known(const std::string& account, const std::string& network) const {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(account);
    if (it == seen_.end())
        return false;
    const backend::TimePoint now = clock_.now();
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const Seen& s) { return s.network == network && now - s.at < keep_; });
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

namespace net {

namespace {

// An address as bytes: 4 for IPv4 (an IPv4-mapped IPv6 address included), 16 for IPv6.
using RawAddress = std::vector<uint8_t>;

std::optional<RawAddress> rawAddress(const std::string& text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v4);
        return RawAddress(bytes, bytes + 4);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
        return RawAddress(v6.s6_addr + 12, v6.s6_addr + 16);
    return RawAddress(v6.s6_addr, v6.s6_addr + 16);
}

struct Network {
    RawAddress address;
    size_t prefix = 0; // in bits
};

std::optional<Network> network(const std::string& cidr) {
    const size_t slash = cidr.find('/');
    auto address = rawAddress(cidr.substr(0, slash));
    if (!address)
        return std::nullopt;
    Network n{std::move(*address), 0};
    n.prefix = n.address.size() * 8;
    if (slash != std::string::npos) {
        const std::string bits = cidr.substr(slash + 1);
        size_t prefix = 0;
        const auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
        if (bits.empty() || ec != std::errc() || end != bits.data() + bits.size() || prefix > n.prefix)
            return std::nullopt;
        n.prefix = prefix;
    }
    return n;
}

bool inside(const RawAddress& address, const Network& n) {
    if (address.size() != n.address.size())
        return false;
    for (size_t bit = 0; bit < n.prefix; bit += 8) {
        const size_t bits = std::min<size_t>(8, n.prefix - bit);
        const auto mask = uint8_t(0xff << (8 - bits));
        if ((address[bit / 8] & mask) != (n.address[bit / 8] & mask))
            return false;
    }
    return true;
}

// The network's address with every bit past its prefix cleared.
RawAddress masked(const Network& n) {
    RawAddress out = n.address;
    for (size_t bit = 0; bit < out.size() * 8; bit += 8) {
        const size_t kept = n.prefix > bit ? std::min<size_t>(8, n.prefix - bit) : 0;
        out[bit / 8] &= uint8_t(kept == 0 ? 0 : 0xff << (8 - kept));
    }
    return out;
}

// The address of a gRPC peer with its port and brackets taken off.
std::string peerHost(const std::string& peer) {
    const size_t scheme = peer.find(':');
    std::string address = scheme == std::string::npos ? peer : peer.substr(scheme + 1);
    if (address.starts_with('['))
        return address.substr(1, address.find(']') - 1);
    return address.substr(0, address.rfind(':'));
}

} // namespace

std::string peerPrefix(const std::string& peer) {
    const std::string host = peerHost(peer);
    auto address = rawAddress(host);
    if (!address)
        return peerAddress(peer);
    char out[INET6_ADDRSTRLEN] = {};
    if (address->size() == 4) {
        (*address)[3] = 0;
        return inet_ntop(AF_INET, address->data(), out, sizeof out) ? std::string(out) + "/24" : host;
    }
    in6_addr v6{};
    std::copy(address->begin(), address->end(), v6.s6_addr);
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return "[" + host + "]";
    std::fill(v6.s6_addr + 7, v6.s6_addr + 16, 0);
    return inet_ntop(AF_INET6, &v6, out, sizeof out) ? "[" + std::string(out) + "]/56" : host;
}

bool checkTrustedNetworks(const std::vector<std::string>& networks, std::string* error) {
    for (const std::string& cidr : networks) {
        const auto n = network(cidr);
        if (!n) {
            *error = "a trusted network must be an address or ADDRESS/PREFIX, not \"" + cidr + "\"";
            return false;
        }
        // A wider network than one school or company could hold would trust strangers by the million.
        const bool v4 = n->address.size() == 4;
        if (n->prefix < (v4 ? 8u : 32u)) {
            *error = "a trusted network must be no wider than /" + std::string(v4 ? "8" : "32") + ", not \"" +
                     cidr + "\"";
            return false;
        }
        if (n->address != masked(*n)) {
            *error = "a trusted network has no address bits past its prefix, not \"" + cidr + "\"";
            return false;
        }
    }
    return true;
}

bool fromTrustedNetwork(const std::string& peer, const std::vector<std::string>& trustedNetworks) {
    if (trustedNetworks.empty())
        return false;
    const auto address = rawAddress(peerHost(peer));
    if (!address)
        return false;
    return std::any_of(trustedNetworks.begin(), trustedNetworks.end(), [&](const std::string& cidr) {
        const auto n = network(cidr);
        return n && inside(*address, *n);
    });
}

std::string limitKey(const std::string& peer, const std::string& sessionToken, SessionSeen seen,
                     const std::vector<std::string>& trustedNetworks) {
    if (seen != SessionSeen::NotValid && fromTrustedNetwork(peer, trustedNetworks))
        return seen == SessionSeen::Valid ? "session " + sessionToken : "connection " + peer;
    return peerAddress(peer);
}

} // namespace net
