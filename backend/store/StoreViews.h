#pragma once
// What the store keeps for its listeners: a view per distinct query, shared by the query's
// listeners, indexed by collection and first filter, and the batches of calls a commit owes them.

#include "backend/store/Store.h"
#include "backend/store/StoreCache.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace backend::storeimpl {

using DocResult = std::shared_ptr<const std::optional<docs::Map>>;
using QueryResult = std::shared_ptr<const std::vector<Document>>;

// The listeners of one query: they share its result, which each commit updates from its own changes.
struct View {
    Query query;
    std::string key;
    // Handed to listeners as a const snapshot; taken over by the next change once nobody holds it.
    std::shared_ptr<std::vector<Document>> rows;
    // False when documents matching the filters were left out by the limit.
    bool complete = true;
    std::vector<std::shared_ptr<struct Listener>> listeners;
};

struct Listener {
    Store::ListenerId id = 0;
    bool isQuery = false;
    std::string path;         // document listeners
    std::weak_ptr<View> view; // query listeners; the view holds its listeners
    Store::DocumentListener onDocument;
    Store::QueryListener onQuery;

    // The last document handed out; guarded by the store's data lock.
    DocResult lastDocument;

    // Held while the callback runs, so removal can wait for a call in flight.
    std::mutex callMutex;
    std::atomic<bool> removed{false};
    std::atomic<std::thread::id> caller{};
};

struct Delivery {
    std::shared_ptr<Listener> listener;
    DocResult document;
    QueryResult rows;
};

struct Batch {
    uint64_t ticket = 0;
    std::vector<Delivery> deliveries;
};

// The views of one collection, found by the first equality filter so that a change reaches only
// the views whose filter its document's old or new value can satisfy.
struct CollectionViews {
    std::vector<std::shared_ptr<View>> unfiltered;
    std::unordered_map<std::string, std::vector<std::shared_ptr<View>>> byFilter; // filterKey(field, value)
    std::map<std::string, size_t> filterFields;                                   // field -> views using it
    [[nodiscard]] bool empty() const { return unfiltered.empty() && byFilter.empty(); }
};

// A document's state before and after a commit, as one collection's views see it.
struct Change {
    std::string_view id; // within *path
    const std::string* path;
    DocPtr before;
    DocPtr after;
};

[[nodiscard]] std::string filterKey(const std::string& field, const docs::Value& value);
// Identifies equal queries, so their listeners share one view.
[[nodiscard]] std::string viewKey(const Query& q);
// A view of every document of its collection, when the collection has one: its rows are then the
// collection's readable documents as the last commit left them.
[[nodiscard]] const View* wholeCollection(const CollectionViews& views);
// The document `id` as a view of its whole collection holds it; null when it holds none.
[[nodiscard]] DocPtr heldBy(const View& view, std::string_view id);

} // namespace backend::storeimpl
