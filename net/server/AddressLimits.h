#pragma once
// Counts events per client address (or other key) within a sliding window, to turn away an address that signs
// in anonymously too often or fails too many sign-ins. Thread-safe.

#include "backend/base/Clock.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace net {

class AddressLimits {
public:
    AddressLimits(const backend::Clock& clock, int limit, std::chrono::seconds window)
        : clock_(clock), limit_(limit), window_(window) {}
    // Counts one event when there is room; false otherwise.
    bool take(const std::string& address);
    // The same, answering how many events the window held before this one; nullopt without room.
    std::optional<int> takeCounting(const std::string& address);
    // Whether `address` has no room: its window holds `limit` events. Counts nothing.
    [[nodiscard]] bool full(const std::string& address);
    // Takes back the latest event of `address`: counted ahead, it turned out not to count.
    void giveBack(const std::string& address);
    // The addresses with an event in memory; those idle for a window go at the next sweep.
    [[nodiscard]] size_t entries() const;
    [[nodiscard]] int limit() const { return limit_; }

private:
    void pruneLocked(std::deque<backend::TimePoint>& events, backend::TimePoint now) const;
    // Drops every address idle for a window, once a window or when the entries have doubled, so
    // the callers seen once cost nothing for long and a sweep's cost is shared by the calls before it.
    void sweepLocked(backend::TimePoint now);

    const backend::Clock& clock_;
    const int limit_;
    const std::chrono::seconds window_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<backend::TimePoint>> events_;
    backend::TimePoint lastSweep_{};
    size_t sweepAt_ = 1024;
};

// The networks (see peerPrefix) each account has signed in from lately, the latest few of an
// account, so that its owner is known there while strangers elsewhere have locked it. Kept in
// memory: after a restart, an owner is known again from the next sign-in. Thread-safe.
class KnownNetworks {
public:
    KnownNetworks(const backend::Clock& clock, std::chrono::seconds keep, size_t perAccount, size_t accounts)
        : clock_(clock), keep_(keep), perAccount_(perAccount), accounts_(accounts) {}
    void signedIn(const std::string& account, const std::string& network);
    [[nodiscard]] bool known(const std::string& account, const std::string& network) const;

private:
    struct Seen {
        std::string network;
        backend::TimePoint at;
    };
    const backend::Clock& clock_;
    const std::chrono::seconds keep_;
    const size_t perAccount_;
    const size_t accounts_; // past it, the accounts signed in longest ago are forgotten
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Seen>> seen_; // latest first
};

// The address of a gRPC peer ("ipv4:127.0.0.1:5000", "ipv6:[::1]:5000") without its port, as
// limits count it: an IPv6 address by its /64 ("[2001:db8::]/64").
[[nodiscard]] std::string peerAddress(const std::string& peer);

// The network of the address of a gRPC peer that one holder most likely has in whole: an IPv4
// address's /24, an IPv6 address's /56 ("10.1.2.0/24", "[2001:db8:1:200::]/56"); the IPv6 loopback
// address, or one that cannot be read, stands for itself.
[[nodiscard]] std::string peerPrefix(const std::string& peer);

// Whether each of `networks` is an address or a network in CIDR form ("10.20.0.0/16",
// "2001:db8::/48") no wider than a /8 (IPv4) or a /32 (IPv6), without bits set past its prefix;
// false with a one-line reason naming the first that is not.
[[nodiscard]] bool checkTrustedNetworks(const std::vector<std::string>& networks, std::string* error);

// Whether `peer` is inside one of the trusted networks.
[[nodiscard]] bool fromTrustedNetwork(const std::string& peer,
                                      const std::vector<std::string>& trustedNetworks);

// The session a call carries as the per-address limits see it: none, one the host honours, or one
// it does not (unknown, ended, forged).
enum class SessionSeen { None, Valid, NotValid };

// The key a per-address limit counts a call from `peer` under: its address, or, from one of the
// trusted networks (a school behind one router), its client: the session it carries once the host
// has found it valid, else, without a session, its connection (the app keeps one a run). A token
// the host does not honour counts for the address, as from anywhere else, so made-up tokens get no
// more than one address.
[[nodiscard]] std::string limitKey(const std::string& peer, const std::string& sessionToken, SessionSeen seen,
                                   const std::vector<std::string>& trustedNetworks);

} // namespace net
