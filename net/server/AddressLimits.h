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

namespace net {

class AddressLimits {
public:
    AddressLimits(const backend::Clock& clock, int limit, std::chrono::seconds window)
        : clock_(clock), limit_(limit), window_(window) {}
    // Whether `address` has room for one more event; does not count one.
    [[nodiscard]] bool allows(const std::string& address);
    void record(const std::string& address);
    // Counts one event when there is room; false otherwise.
    bool take(const std::string& address);
    // The same, answering how many events the window held before this one; nullopt without room.
    std::optional<int> takeCounting(const std::string& address);
    // Takes back the latest event of `address`: counted ahead, it turned out not to count.
    void giveBack(const std::string& address);

private:
    void pruneLocked(std::deque<backend::TimePoint>& events, backend::TimePoint now) const;

    const backend::Clock& clock_;
    const int limit_;
    const std::chrono::seconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<backend::TimePoint>> events_;
};

// The address of a gRPC peer ("ipv4:127.0.0.1:5000", "ipv6:[::1]:5000") without its port, as
// limits count it: an IPv6 address by its /64 ("[2001:db8::]/64").
[[nodiscard]] std::string peerAddress(const std::string& peer);

} // namespace net
