#pragma once
// Realtime listeners shared between clients: every distinct document or query has one store
// listener, whatever the number of clients watching it, and each change is turned once into the
// message that tells what changed. A new subscriber gets the whole result first, then only the
// changes. Thread-safe.

#include "backend/Store.h"
#include "net/proto/documents.pb.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

// A listener result as sent: a ListenResponse without its target id, serialized once and shared
// by every subscriber (the id is written in front of it for each).
using ListenBody = std::shared_ptr<const std::string>;

// Where a subscriber's results go: a client's stream.
class ListenSink {
public:
    virtual ~ListenSink() = default;
    // Queues `body` for the client's `target`; never waits for the network.
    virtual void send(uint64_t target, ListenBody body) = 0;
};

// The host's query for a query on the wire; nullopt with *error when it cannot be asked.
[[nodiscard]] std::optional<backend::Query> toQuery(const lexaro::net::QuerySpec& spec, std::string* error);

class ListenHub {
public:
    explicit ListenHub(backend::Store& store) : store_(store) {}
    ~ListenHub();
    ListenHub(const ListenHub&) = delete;
    ListenHub& operator=(const ListenHub&) = delete;

    // Starts `add` for `sink`; its first result is sent before this returns or with the store's
    // first answer. A subscription id, or 0 with *error for an invalid path or query.
    uint64_t subscribe(const lexaro::net::AddTarget& add, const std::shared_ptr<ListenSink>& sink,
                       std::string* error);
    // After this returns the subscription gets nothing more.
    void unsubscribe(uint64_t subscription);

private:
    struct Entry;

    backend::Store& store_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Entry>> entries_; // by what they watch
    std::unordered_map<uint64_t, std::shared_ptr<Entry>> bySubscription_;
    uint64_t nextSubscription_ = 1;
};

} // namespace net
