/*
 * Counts places held per address and per address prefix under one mutex. A take must find room in
 * the host total, the address level and the prefix level, and then adds to both levels; a release
 * takes from both. Each level keeps its small holders' places and its count of large holders, so
 * roomLocked gets a share without walking the map.
 */
#include "net/server/FairShare.h"

#include <arpa/inet.h>

#include <algorithm>

namespace net {

FairShare::FairShare(size_t capacity, size_t kept, size_t least)
    : capacity_(capacity), open_(capacity - std::min(kept, capacity)), least_(std::max<size_t>(least, 1)) {}

bool FairShare::roomLocked(const Level& level, const std::string& key) const {
    const auto found = level.held.find(key);
    const size_t holds = found == level.held.end() ? 0 : found->second;
    if (holds < least_)
        return true;
    // `key` is one of level.large.
    const size_t left = open_ > level.smallHeld ? open_ - level.smallHeld : 0;
    // With open_ 100, smallHeld 10 and three large holders, each large one may hold up to 29,
    // since holds must stay below 90 / 3 = 30.
    return held_ < open_ && holds < left / level.large;
}

void FairShare::addLocked(Level& level, const std::string& key) {
    const size_t holds = ++level.held[key];
    if (holds < least_) {
        ++level.smallHeld;
    } else if (holds == least_) {
        // With least 4, a fourth place moves the key's three earlier places out of smallHeld, as
        // the key now counts among level.large.
        level.smallHeld -= least_ - 1;
        ++level.large;
    }
}

void FairShare::removeLocked(Level& level, const std::string& key) {
    const auto found = level.held.find(key);
    if (found == level.held.end())
        return;
    const size_t holds = --found->second;
    // Dropping from least to least - 1 makes the key small again, so the places it keeps go back
    // into smallHeld.
    if (holds + 1 == least_) {
        --level.large;
        level.smallHeld += holds;
    } else if (holds < least_) {
        --level.smallHeld;
    }
    if (holds == 0)
        level.held.erase(found);
}

bool FairShare::take(const std::string& address) {
    const std::string prefix = addressPrefix(address);
    std::lock_guard lock(mutex_);
    if (held_ >= capacity_ || !roomLocked(addresses_, address) || !roomLocked(prefixes_, prefix))
        return false;
    addLocked(addresses_, address);
    addLocked(prefixes_, prefix);
    ++held_;
    return true;
}

void FairShare::release(const std::string& address) {
    const std::string prefix = addressPrefix(address);
    std::lock_guard lock(mutex_);
    // A release for an address holding nothing changes nothing.
    if (!addresses_.held.contains(address))
        return;
    removeLocked(addresses_, address);
    removeLocked(prefixes_, prefix);
    --held_;
}

size_t FairShare::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

size_t FairShare::heldBy(const std::string& address) const {
    std::lock_guard lock(mutex_);
    const auto found = addresses_.held.find(address);
    return found == addresses_.held.end() ? 0 : found->second;
}

std::string addressPrefix(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        reinterpret_cast<uint8_t*>(&v4)[3] = 0;
        char out[INET_ADDRSTRLEN] = {};
        return inet_ntop(AF_INET, &v4, out, sizeof out) ? std::string(out) + "/24" : address;
    }
    // An IPv6 key is bracketed, with its /64 after it when it has one.
    if (!address.starts_with('['))
        return address;
    const size_t close = address.find(']');
    if (close == std::string::npos)
        return address;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.substr(1, close - 1).c_str(), &v6) != 1)
        return address;
    // Keeping bytes 0 to 6 keeps the first 56 bits; text after the closing bracket is not read.
    std::fill(v6.s6_addr + 7, v6.s6_addr + 16, 0);
    char out[INET6_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET6, &v6, out, sizeof out) ? "[" + std::string(out) + "]/56" : address;
}

} // namespace net
