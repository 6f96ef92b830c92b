/*
 * Holds documents in memory, grouped by collection path and then by document id. It can mirror
 * them into LevelDB as JSON, keyed by the full document path; `load` reads them back when the
 * store is opened. Reads take `dataMutex_` shared. A commit takes it exclusively to stage its
 * writes, write them to disk, apply them in memory, work out which listeners now see a different
 * result, and draw a ticket. Deliveries run after that lock is released, one batch at a time in
 * ticket order. A commit made from inside a listener callback has its batch queued per thread, and
 * that batch runs once the current batch has finished.
 */
#include "backend/Store.h"

#include "backend/Leveldb.h"
#include "backend/StoreEscape.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace backend {
namespace {

using Collection = std::map<std::string, docs::Map, std::less<>>;
using DocResult = std::shared_ptr<const std::optional<docs::Map>>;
using QueryResult = std::shared_ptr<const std::vector<Document>>;

// `isQuery` chooses which fields are used: `path`, `onDocument` and `lastDocument` for a document
// listener, or `query`, `onQuery` and `lastRows` for a query listener.
struct Listener {
    Store::ListenerId id = 0;
    bool isQuery = false;
    std::string path; // document listeners
    Query query;      // query listeners
    Store::DocumentListener onDocument;
    Store::QueryListener onQuery;

    // The last result handed out; guarded by the store's data lock.
    DocResult lastDocument;
    QueryResult lastRows;

    // Held while the callback runs, so removal can wait for a call in flight.
    std::mutex callMutex;
    // Set under the data lock by `removeListener`. It is checked under `callMutex` before each
    // call, so once removal has taken that mutex no further call starts.
    std::atomic<bool> removed{false};
    // Names the thread running this listener's callback, or holds the default id when no call is
    // running. `removeListener` compares it to tell when a listener is removing itself.
    std::atomic<std::thread::id> caller{};
};

// Exactly one of `document` and `rows` is set, matching the listener's `isQuery`.
struct Delivery {
    std::shared_ptr<Listener> listener;
    DocResult document;
    QueryResult rows;
};

struct Batch {
    // Batches are delivered strictly in ticket order.
    uint64_t ticket = 0;
    std::vector<Delivery> deliveries;
};

class StoreImpl;

// Batches produced by commits made from inside a listener call: delivered by the same thread once
// that call returns, since the batch being delivered must finish first.
struct Owed {
    // An owed batch may belong to a different store than the delivery that created it.
    StoreImpl* store;
    Batch batch;
};
// Above zero while this thread is inside `deliverInTurn`, that is, while it is running listener
// callbacks.
thread_local int deliveryDepth = 0;
thread_local std::vector<Owed> owedBatches;

bool equalFiltersHold(const Query& q, const docs::Map& data) {
    // Every equality field must be present and equal, so a document that lacks a filtered field
    // never matches.
    for (const auto& [field, value] : q.equal) {
        const docs::Value* v = docs::find(data, field);
        if (!v || !(*v == value))
            return false;
    }
    return true;
}

bool matchesFilters(const Query& q, const docs::Map& data) {
    // A document without the `orderByDescending` field is left out here, just as `runQueryLocked`
    // leaves it out. This keeps the relevance test in line with actual query membership.
    return (!q.orderByDescending || docs::find(data, *q.orderByDescending)) && equalFiltersHold(q, data);
}

Status invalidDocumentPath(const std::string& path) {
    return {"invalid document path: \"" + escapeForLog(path) + "\""};
}

class StoreImpl final : public Store {
public:
    // A null `db_` means the store lives only in memory and writes nothing to disk.
    explicit StoreImpl(std::unique_ptr<leveldb::DB> db) : db_(std::move(db)) {}

    bool load(std::string* error);

    std::optional<docs::Map> get(const std::string& path, Status* status) const override;
    std::vector<Document> query(const Query& query, Status* status) const override;
    Status commit(const std::vector<Write>& writes) override;
    Status commit(std::vector<Write>&& writes) override;
    ListenerId listenDocument(const std::string& path, DocumentListener listener, Status* status) override;
    ListenerId listenQuery(const Query& query, QueryListener listener, Status* status) override;
    void removeListener(ListenerId id) override;

    void deliverInTurn(Batch& batch);

private:
    struct Located {
        std::string collection;
        std::string id;
    };
    // Splits a document path into its parent collection and last segment. Anything that is not a
    // document path gives nullopt.
    static std::optional<Located> locate(const std::string& path) {
        if (!docs::isDocumentPath(path))
            return std::nullopt;
        return Located{docs::parentCollection(path), docs::lastSegment(path)};
    }

    const docs::Map* findLocked(const Located& at) const;
    std::vector<Document> runQueryLocked(const Query& q) const;
    template <class Writes>
    Status commitWrites(Writes& writes);
    ListenerId registerLocked(std::shared_ptr<Listener> listener, Batch& batch);
    void deliver(Batch batch);
    static void drainOwed();

    mutable std::shared_mutex dataMutex_;
    std::unordered_map<std::string, Collection> collections_;
    std::unique_ptr<leveldb::DB> db_;

    // Listener indexes, guarded by dataMutex_.
    std::unordered_map<std::string, std::vector<std::shared_ptr<Listener>>> documentListeners_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<Listener>>> queryListeners_;
    std::unordered_map<ListenerId, std::shared_ptr<Listener>> listenersById_;
    ListenerId nextId_ = 1;

    // Notifications run one batch at a time in ticket order; tickets are drawn under dataMutex_,
    // so that order is the commit order.
    std::mutex turnMutex_;
    std::condition_variable turnCv_;
    // `nextTicket_` is the next ticket to hand out and `turn_` is the ticket now allowed to
    // deliver; both are guarded by `turnMutex_`.
    uint64_t nextTicket_ = 0;
    uint64_t turn_ = 0;
};

bool StoreImpl::load(std::string* error) {
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        std::string key = it->key().ToString();
        auto at = locate(key);
        std::string why;
        std::optional<docs::Value> value;
        if (!at)
            why = "not a document path";
        else if (!(value = docs::fromJson(std::string_view(it->value().data(), it->value().size()), &why)))
            why = why.empty() ? "malformed" : why;
        else if (!value->map())
            why = "not a map";
        // A bad key, bad JSON or a value that is not a map skips only that record. An iterator
        // error, by contrast, fails the whole load.
        if (!why.empty()) {
            std::fprintf(stderr, "store: skipping unreadable record \"%s\": %s\n", escapeForLog(key).c_str(),
                         escapeForLog(why).c_str());
            continue;
        }
        collections_[at->collection].insert_or_assign(at->id, std::move(*value->map()));
    }
    if (!it->status().ok()) {
        if (error)
            *error = it->status().ToString();
        return false;
    }
    return true;
}

// The caller must hold `dataMutex_`. The returned pointer stays valid only while that lock is
// held.
const docs::Map* StoreImpl::findLocked(const Located& at) const {
    auto c = collections_.find(at.collection);
    if (c == collections_.end())
        return nullptr;
    auto d = c->second.find(at.id);
    return d == c->second.end() ? nullptr : &d->second;
}

// A valid path always clears the status, so a missing document is nullopt with an OK status, while
// an invalid path is nullopt with an error. The caller gets a copy of the data.
std::optional<docs::Map> StoreImpl::get(const std::string& path, Status* status) const {
    auto at = locate(path);
    if (!at) {
        if (status)
            *status = invalidDocumentPath(path);
        return std::nullopt;
    }
    if (status)
        *status = {};
    std::shared_lock lock(dataMutex_);
    const docs::Map* data = findLocked(*at);
    return data ? std::optional<docs::Map>(*data) : std::nullopt;
}

std::vector<Document> StoreImpl::runQueryLocked(const Query& q) const {
    std::vector<Document> out;
    auto c = collections_.find(q.collection);
    // A limit of zero returns no rows without scanning anything.
    if (c == collections_.end() || (q.limit && *q.limit == 0))
        return out;

    struct Hit {
        const std::string* id;
        const docs::Map* data;
        const docs::Value* key;
    };
    std::vector<Hit> hits;
    hits.reserve(c->second.size());
    // `std::map` iterates ids in ascending order, so an unordered query returns its rows sorted by
    // id.
    for (const auto& [id, data] : c->second) {
        const docs::Value* key = nullptr;
        if (q.orderByDescending && !(key = docs::find(data, *q.orderByDescending)))
            continue;
        if (equalFiltersHold(q, data))
            hits.push_back({&id, &data, key});
    }
    // `n` is the number of rows returned: the limit when one is set and smaller than the hit
    // count, otherwise every hit.
    size_t n = q.limit ? std::min(*q.limit, hits.size()) : hits.size();
    if (q.orderByDescending) {
        // Ids are unique, so (value descending, id ascending) is a total order.
        auto before = [](const Hit& a, const Hit& b) {
            if (*b.key < *a.key)
                return true;
            if (*a.key < *b.key)
                return false;
            return *a.id < *b.id;
        };
        // Only the first `n` hits are sorted. For example, values 5, 9, 9 under ids a, b, c sort
        // to b, c, a, and with a limit of 2 the query returns b and c.
        std::partial_sort(hits.begin(), hits.begin() + ptrdiff_t(n), hits.end(), before);
    }
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back({q.collection + "/" + *hits[i].id, *hits[i].id, *hits[i].data});
    return out;
}

std::vector<Document> StoreImpl::query(const Query& q, Status* status) const {
    if (!docs::isCollectionPath(q.collection)) {
        if (status)
            *status = {"invalid collection path: \"" + escapeForLog(q.collection) + "\""};
        return {};
    }
    if (status)
        *status = {};
    std::shared_lock lock(dataMutex_);
    return runQueryLocked(q);
}

Status StoreImpl::commit(const std::vector<Write>& writes) { return commitWrites(writes); }

// Both overloads share `commitWrites`, but only this one can move each write's data instead of
// copying it.
Status StoreImpl::commit(std::vector<Write>&& writes) { return commitWrites(writes); }

// Takes each write's data over when `Writes` is modifiable, copies it otherwise.
template <class Writes>
Status StoreImpl::commitWrites(Writes& writes) {
    using WritePtr = decltype(&writes[0]);
    std::vector<std::pair<Located, WritePtr>> located;
    located.reserve(writes.size());
    // Every path is checked before the lock is taken, so one bad path rejects the whole commit
    // with nothing written.
    for (auto& w : writes) {
        auto at = locate(w.path);
        if (!at)
            return invalidDocumentPath(w.path);
        located.emplace_back(std::move(*at), &w);
    }

    Batch batch;
    {
        std::unique_lock lock(dataMutex_);

        // The state each written document ends in, in write order; nullopt for deleted.
        std::map<std::string, std::pair<Located, std::optional<docs::Map>>> staged;
        for (auto& [at, w] : located) {
            // Writes to the same path fold into one final state. A first merge starts from the
            // stored document. For example, stored {c:3}, then merge {a:1}, then merge {b:2} ends
            // as {a:1, b:2, c:3}. Delete then merge {b:2} ends as {b:2}.
            auto [slot, fresh] = staged.try_emplace(w->path, at, std::nullopt);
            // Only a merge builds on the stored document; a set or delete replaces it whole.
            if (fresh && w->kind == Write::Kind::Merge) {
                if (const docs::Map* current = findLocked(at))
                    slot->second.second = *current;
            }
            std::optional<docs::Map>& doc = slot->second.second;
            switch (w->kind) {
            case Write::Kind::Set: doc = std::move(w->data); break;
            case Write::Kind::Merge:
                // A merge onto a missing or deleted document creates it from the merged fields
                // alone.
                if (!doc)
                    doc.emplace();
                for (auto& [field, value] : w->data)
                    doc->insert_or_assign(field, std::move(value));
                break;
            case Write::Kind::Delete: doc.reset(); break;
            }
        }

        // Disk is written first, as a single LevelDB batch. If that write fails, the function
        // returns before memory or any listener is touched.
        if (db_) {
            leveldb::WriteBatch disk;
            for (const auto& [path, state] : staged) {
                if (state.second)
                    disk.Put(path, docs::toJson(docs::Value(*state.second)));
                else
                    disk.Delete(path);
            }
            leveldb::Status s = db_->Write(leveldb::WriteOptions(), &disk);
            if (!s.ok())
                return {"store write failed: " + s.ToString()};
        }

        // Apply in memory, remembering for each touched collection which documents mattered.
        std::unordered_map<std::string, std::vector<std::pair<std::optional<docs::Map>, const docs::Map*>>> touched;
        for (auto& [path, state] : staged) {
            auto& [at, doc] = state;
            Collection& coll = collections_[at.collection];
            auto existing = coll.find(at.id);
            std::optional<docs::Map> before;
            if (existing != coll.end()) {
                before = std::move(existing->second);
                if (doc)
                    existing->second = std::move(*doc);
                else
                    coll.erase(existing);
            } else if (doc) {
                coll.emplace(at.id, std::move(*doc));
            }
            auto now = coll.find(at.id);
            const docs::Map* after = now == coll.end() ? nullptr : &now->second;
            if (queryListeners_.count(at.collection))
                touched[at.collection].emplace_back(std::move(before), after);

            // Document listeners are indexed by the full path, which is the same key as `staged`.
            auto dl = documentListeners_.find(path);
            if (dl != documentListeners_.end()) {
                auto result = std::make_shared<const std::optional<docs::Map>>(
                    after ? std::optional<docs::Map>(*after) : std::nullopt);
                // Listeners registered together usually share their last result: compare once per result.
                const std::optional<docs::Map>* lastCompared = nullptr;
                bool lastChanged = false;
                for (const auto& l : dl->second) {
                    if (l->lastDocument.get() != lastCompared) {
                        lastCompared = l->lastDocument.get();
                        lastChanged = !(*l->lastDocument == *result);
                    }
                    if (lastChanged) {
                        l->lastDocument = result;
                        batch.deliveries.push_back({l, result, nullptr});
                    }
                }
            }
            // A collection left empty is removed, so `collections_` never keeps an empty entry.
            if (coll.empty())
                collections_.erase(at.collection);
        }

        for (auto& [collection, changes] : touched) {
            for (const auto& l : queryListeners_[collection]) {
                // A query is rerun only if the old or the new version of some written document
                // passes its filters. This covers a document leaving the results as well as one
                // entering them.
                bool relevant = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
                    return (change.first && matchesFilters(l->query, *change.first)) ||
                           (change.second && matchesFilters(l->query, *change.second));
                });
                if (!relevant)
                    continue;
                auto rows = std::make_shared<const std::vector<Document>>(runQueryLocked(l->query));
                // The whole query is rerun, and identical rows send nothing, for example when a
                // change falls outside the limit.
                if (*rows == *l->lastRows)
                    continue;
                l->lastRows = rows;
                batch.deliveries.push_back({l, nullptr, rows});
            }
        }

        // A commit with no deliveries draws no ticket, which leaves the ticket sequence free of
        // gaps.
        if (batch.deliveries.empty())
            return {};
        // The ticket is drawn while `dataMutex_` is still held, so ticket order matches the order
        // in which commits were applied.
        std::lock_guard turn(turnMutex_);
        batch.ticket = nextTicket_++;
    }
    // Callbacks run after the data lock is released, so they may read from the store or commit to
    // it.
    deliver(std::move(batch));
    return {};
}

// The caller must hold `dataMutex_`. The listener's first result goes out as a batch of its own,
// with a ticket placed after every earlier commit. The first call therefore shows the state the
// later deliveries start from.
Store::ListenerId StoreImpl::registerLocked(std::shared_ptr<Listener> listener, Batch& batch) {
    listener->id = nextId_++;
    listenersById_.emplace(listener->id, listener);
    if (listener->isQuery) {
        queryListeners_[listener->query.collection].push_back(listener);
        batch.deliveries.push_back({listener, nullptr, listener->lastRows});
    } else {
        documentListeners_[listener->path].push_back(listener);
        batch.deliveries.push_back({listener, listener->lastDocument, nullptr});
    }
    std::lock_guard turn(turnMutex_);
    batch.ticket = nextTicket_++;
    return listener->id;
}

Store::ListenerId StoreImpl::listenDocument(const std::string& path, DocumentListener callback, Status* status) {
    auto at = locate(path);
    if (!at) {
        if (status)
            *status = invalidDocumentPath(path);
        return 0;
    }
    if (status)
        *status = {};
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    listener->onDocument = std::move(callback);
    Batch batch;
    ListenerId id;
    {
        std::unique_lock lock(dataMutex_);
        const docs::Map* data = findLocked(*at);
        // The document is read under the same exclusive lock used to register the listener, so no
        // commit can fall between the first result and registration.
        listener->lastDocument =
            std::make_shared<const std::optional<docs::Map>>(data ? std::optional<docs::Map>(*data) : std::nullopt);
        id = registerLocked(listener, batch);
    }
    deliver(std::move(batch));
    return id;
}

Store::ListenerId StoreImpl::listenQuery(const Query& q, QueryListener callback, Status* status) {
    if (!docs::isCollectionPath(q.collection)) {
        if (status)
            *status = {"invalid collection path: \"" + escapeForLog(q.collection) + "\""};
        return 0;
    }
    if (status)
        *status = {};
    auto listener = std::make_shared<Listener>();
    listener->isQuery = true;
    listener->query = q;
    listener->onQuery = std::move(callback);
    Batch batch;
    ListenerId id;
    {
        std::unique_lock lock(dataMutex_);
        // The query is run under the same exclusive lock used to register the listener, so no
        // commit can fall between the first rows and registration.
        listener->lastRows = std::make_shared<const std::vector<Document>>(runQueryLocked(q));
        id = registerLocked(listener, batch);
    }
    deliver(std::move(batch));
    return id;
}

void StoreImpl::removeListener(ListenerId id) {
    std::shared_ptr<Listener> listener;
    {
        std::unique_lock lock(dataMutex_);
        auto it = listenersById_.find(id);
        if (it == listenersById_.end())
            return;
        listener = std::move(it->second);
        listenersById_.erase(it);
        auto& index = listener->isQuery ? queryListeners_ : documentListeners_;
        const std::string& key = listener->isQuery ? listener->query.collection : listener->path;
        auto slot = index.find(key);
        if (slot != index.end()) {
            std::erase(slot->second, listener);
            if (slot->second.empty())
                index.erase(slot);
        }
        // After this flag is set, the unnumbered step that follows waits on `callMutex` for any
        // call in progress. Once `removeListener` returns, no call of this listener is running on
        // another thread and none will start.
        listener->removed = true;
    }
    // A listener removing itself from inside its own call must not wait for that call.
    if (listener->caller.load() != std::this_thread::get_id())
        std::lock_guard wait(listener->callMutex);
}

void StoreImpl::deliverInTurn(Batch& batch) {
    {
        std::unique_lock lock(turnMutex_);
        // Each thread waits until `turn_` reaches its batch's ticket, so batches run one at a time
        // in commit order.
        turnCv_.wait(lock, [&] { return turn_ == batch.ticket; });
    }
    struct Advance {
        StoreImpl* self;
        // This runs even if a callback throws. It restores the depth and moves `turn_` on, so
        // later batches are not left waiting forever.
        ~Advance() {
            --deliveryDepth;
            {
                std::lock_guard lock(self->turnMutex_);
                ++self->turn_;
            }
            self->turnCv_.notify_all();
        }
    } advance{this};
    ++deliveryDepth;
    for (Delivery& d : batch.deliveries) {
        Listener& l = *d.listener;
        // `callMutex` is held for the whole callback, which is what `removeListener` waits on.
        std::lock_guard call(l.callMutex);
        if (l.removed)
            continue;
        l.caller = std::this_thread::get_id();
        struct ClearCaller {
            Listener& l;
            ~ClearCaller() { l.caller = std::thread::id(); }
        } clear{l};
        if (l.isQuery)
            l.onQuery(*d.rows);
        else
            l.onDocument(*d.document);
    }
}

void StoreImpl::deliver(Batch batch) {
    // When this thread is already delivering, the batch is queued instead. Waiting for its turn
    // here would block forever, because the outer batch, which holds an earlier ticket, cannot
    // finish until this call returns.
    if (deliveryDepth > 0) {
        owedBatches.push_back({this, std::move(batch)});
        return;
    }
    deliverInTurn(batch);
    drainOwed();
}

// Owed batches run first in, first out. A commit made inside one of them appends to the same list,
// and the loop reaches it before returning.
void StoreImpl::drainOwed() {
    while (!owedBatches.empty()) {
        Owed next = std::move(owedBatches.front());
        owedBatches.erase(owedBatches.begin());
        next.store->deliverInTurn(next.batch);
    }
}

} // namespace

std::unique_ptr<Store> Store::inMemory() { return std::make_unique<StoreImpl>(nullptr); }

// Returns null and fills `error` when LevelDB cannot be opened or when reading its records back
// fails.
std::unique_ptr<Store> Store::open(const std::string& directory, std::string* error) {
    auto db = openLeveldb(directory, error);
    if (!db)
        return nullptr;
    auto store = std::make_unique<StoreImpl>(std::move(db));
    if (!store->load(error))
        return nullptr;
    return store;
}

} // namespace backend
