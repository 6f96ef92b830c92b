#pragma once
// One target of a client's listener stream, between the hub and the stream's sink.

#include "backend/store/Store.h"
#include "net/proto/documents.pb.h"
#include "net/server/ListenBudget.h"
#include "net/server/ListenHub.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace net {

// One target of the stream, added on the hub's registering thread: it passes the hub's results
// on to the stream until the client removes it, and from then on nothing.
class ListenTarget final : public ListenSink, public std::enable_shared_from_this<ListenTarget> {
public:
    ListenTarget(uint64_t id, std::shared_ptr<ListenSink> stream, ListenBudget budget, std::string address,
                 uint64_t streamId)
        : id_(id), stream_(std::move(stream)), budget_(std::move(budget)), address_(std::move(address)),
          streamId_(streamId) {}

    // On the registering thread: checks the read against the caller's rights and subscribes.
    void subscribe(ListenHub& hub, const backend::Store& store, const std::string& uid,
                   const lexaro::net::AddTarget& add);

    // Nothing more reaches the client; the hub lets go of the subscription on its registering
    // thread, counted in `waiting` until then.
    void cancel(ListenHub& hub, const std::shared_ptr<std::atomic<size_t>>& waiting);

    void watching(const std::shared_ptr<const void>& entry, int64_t bytes) override;

    void send(uint64_t target, ListenBody body) override;

private:
    bool cancelled();
    // With its first result: the entry, with the first result it keeps for newcomers, counts
    // once for the session and the address however many of their targets share it. The hub
    // counts it once for the host.
    void chargeLocked();
    const uint64_t id_;
    const std::shared_ptr<ListenSink> stream_;
    const ListenBudget budget_;
    const std::string address_;
    const uint64_t streamId_;
    std::mutex mutex_;
    bool cancelled_ = false;
    uint64_t subscription_ = 0;
    std::shared_ptr<const void> entry_; // the hub's, shared with the target's other subscribers
    int64_t entryBytes_ = 0;            // what the entry held of its own when subscribed
    int64_t firstBytes_ = -1;           // its first result's bytes, once sent
    bool charged_ = false;              // for its entry, in the budget
};

} // namespace net
