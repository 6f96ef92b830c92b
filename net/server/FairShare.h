#pragma once
// A host capacity shared among the addresses, and the address prefixes, that hold places of it, so
// that it is never taken first come, first served by many addresses each within a bound of its
// own. Thread-safe; a take or a release costs two map look-ups.
//
// An address (or prefix) holding fewer than `least` places is small: it may take a place while the
// host has any, the kept places included. Any other may take one only while the host has places
// outside the kept ones and it holds less than its share: what the small ones leave of those
// places, split evenly among the others. So a share shrinks as more addresses are busy, and the
// kept places go to callers holding little, each prefix taking at most `least` of them.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

class FairShare {
public:
    FairShare(size_t capacity, size_t kept, size_t least);

    // Takes one place for `address` (a key as limitKey gives it) and its prefix; false, taking
    // nothing, when either is past its share or the host has no place left for it.
    [[nodiscard]] bool take(const std::string& address);
    // Gives back a place that `address` took.
    void release(const std::string& address);
    // Places held, by everyone and by `address`.
    [[nodiscard]] size_t held() const;
    [[nodiscard]] size_t heldBy(const std::string& address) const;

private:
    // The holders of one level (addresses, or prefixes), and what the level's shares follow.
    struct Level {
        std::unordered_map<std::string, size_t> held; // only holders of a place
        size_t smallHeld = 0;                         // by holders of fewer than `least`
        size_t large = 0;                             // holders of `least` or more
    };
    [[nodiscard]] bool roomLocked(const Level& level, const std::string& key) const;
    void addLocked(Level& level, const std::string& key);
    void removeLocked(Level& level, const std::string& key);

    const size_t capacity_;
    const size_t open_; // the places outside the kept ones
    const size_t least_;
    mutable std::mutex mutex_;
    Level addresses_;
    Level prefixes_;
    size_t held_ = 0;
};

// The prefix an address key counts in: its /24 for IPv4 ("192.0.2.0/24"), its /56 for IPv6
// ("[2001:db8:0:100::]/56"); any other key (a trusted network's client) is its own prefix.
[[nodiscard]] std::string addressPrefix(const std::string& address);

} // namespace net
