/*
 * Counts listener targets and bytes at three levels (session, address and host), each a shared
 * ListenUsage, and counts streams per connection, session and address. A budget built without
 * options checks and counts nothing. addTarget checks counts, takes a host slot from the address's
 * fair share, then checks bytes. Only after all of these pass does it add one target and
 * kTargetBytes at every level, which removeTarget undoes. Shared bodies count once per level,
 * keyed by their address.
 */
#include "net/server/ListenBudget.h"

#include <algorithm>
#include <climits>

namespace net {

void ListenUsage::holdShared(const void* what, int64_t size) {
    std::lock_guard lock(mutex_);
    Shared& held = shared_[what];
    // Only the first holder's size is counted; a later hold of the same pointer with another size
    // changes nothing.
    if (held.holders++ == 0) {
        held.bytes = size;
        bytes.fetch_add(size, std::memory_order_relaxed);
    }
}

void ListenUsage::releaseShared(const void* what) {
    std::lock_guard lock(mutex_);
    auto it = shared_.find(what);
    // An unknown pointer is ignored; only the last release takes the bytes off.
    if (it == shared_.end() || --it->second.holders > 0)
        return;
    bytes.fetch_sub(it->second.bytes, std::memory_order_relaxed);
    shared_.erase(it);
}

std::optional<std::string> ListenBudget::addTarget() const {
    if (!options_)
        return std::nullopt;
    // Clamps an option past INT64_MAX, such as SIZE_MAX, so that it compares as the largest
    // int64_t rather than wrapping.
    const auto bound = [](size_t b) { return int64_t(std::min<size_t>(b, INT64_MAX)); };
    const int64_t addressTargets = address_->targets.load();
    if (session_->targets.load() >= bound(options_->targetsPerSession))
        return "Too many listeners for one session.";
    if (addressTargets >= bound(options_->targetsPerAddress))
        return "Too many listeners from one address.";
    // Taken before the byte check and given back when that fails, so a refused target holds no
    // host slot.
    if (!hostTargets_->take(addressKey_))
        return "Too many listeners on the host.";
    // Checks only bytes already held; this target's kTargetBytes is added below.
    if (auto over = overBytes()) {
        hostTargets_->release(addressKey_);
        return over;
    }
    for (auto* usage : {session_.get(), address_.get(), host_.get()}) {
        usage->targets.fetch_add(1, std::memory_order_relaxed);
        usage->bytes.fetch_add(kTargetBytes, std::memory_order_relaxed);
    }
    return std::nullopt;
}

void ListenBudget::removeTarget() const {
    if (!options_)
        return;
    hostTargets_->release(addressKey_);
    for (auto* usage : {session_.get(), address_.get(), host_.get()}) {
        usage->targets.fetch_sub(1, std::memory_order_relaxed);
        usage->bytes.fetch_sub(kTargetBytes, std::memory_order_relaxed);
    }
}

void ListenBudget::holdShared(const void* what, int64_t bytes, bool host) const {
    if (!options_)
        return;
    for (auto* usage : {session_.get(), address_.get(), host ? host_.get() : nullptr})
        if (usage)
            usage->holdShared(what, bytes);
}

void ListenBudget::releaseShared(const void* what, bool host) const {
    if (!options_)
        return;
    for (auto* usage : {session_.get(), address_.get(), host ? host_.get() : nullptr})
        if (usage)
            usage->releaseShared(what);
}

std::optional<std::string> ListenBudget::overBytes() const {
    if (!options_)
        return std::nullopt;
    const auto bound = [](size_t b) { return int64_t(std::min<size_t>(b, INT64_MAX)); };
    const int64_t addressBytes = address_->bytes.load();
    if (session_->bytes.load() >= bound(options_->listenBytesPerSession))
        return "Listeners hold too much for one session.";
    if (addressBytes >= bound(options_->listenBytesPerAddress))
        return "Listeners hold too much for one address.";
    // Example: host bound 1000, address bound 100. An address holding 5 is refused once the host
    // holds 1000; one holding 50 is refused once it holds 900.
    if (host_->bytes.load() >=
        hostShare(bound(options_->listenBytesPerHost), addressBytes, bound(options_->listenBytesPerAddress)))
        return "Listeners hold too much on the host.";
    return std::nullopt;
}

std::variant<ListenBudget, std::string> StreamCounts::open(const Keys& keys) {
    std::lock_guard lock(mutex_);
    // A key with no entry counts zero; with streamsPerConnection 4, a fifth stream is refused once
    // four are open.
    if (count(byConnection_, keys.connection) >= options_.streamsPerConnection)
        return std::string("Too many listener streams on one connection.");
    if (count(bySession_, keys.session) >= options_.streamsPerSession)
        return std::string("Too many listener streams for one session.");
    if (count(byAddress_, keys.address) >= options_.streamsPerAddress)
        return std::string("Too many listener streams from one address.");
    ++byConnection_[keys.connection].streams;
    Held& session = bySession_[keys.session];
    Held& address = byAddress_[keys.address];
    ++session.streams;
    ++address.streams;
    // The budget shares the session's and address's usage, which outlive their map entries as long
    // as a budget holds them.
    return ListenBudget(options_, session.usage, address.usage, host_, hostTargets_, keys.address);
}

void StreamCounts::close(const Keys& keys) {
    {
        std::lock_guard lock(mutex_);
        release(byConnection_, keys.connection);
        release(bySession_, keys.session);
        release(byAddress_, keys.address);
    }
    // Called once per close, after the lock is let go.
    memory_.request();
}

} // namespace net
