#include "backend/store/Store.h"

#include "backend/base/Log.h"
#include "backend/base/Parallel.h"
#include "backend/store/Leveldb.h"
#include "backend/store/Snapshot.h"
#include "backend/store/StoreCache.h"
#include "backend/store/StoreEscape.h"
#include "backend/store/StoreImpl.h"
#include "backend/store/StoreIndex.h"
#include "backend/store/StoreQuery.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>
#include <leveldb/write_batch.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace backend::storeimpl {
namespace {

// Roughly the work of encoding a document: its fields and the items of the lists and maps they hold.
size_t roughItems(const docs::Map& map) {
    size_t items = map.size();
    for (const auto& [key, value] : map) {
        if (const docs::List* list = value.list())
            items += list->size();
        else if (const docs::Map* inner = value.map())
            items += inner->size();
    }
    return items;
}

// Documents one thread encodes at a time: enough that a thread started for them earns its start.
size_t documentsPerTask(size_t documents, size_t items) {
    constexpr size_t kMinDocuments = 32;
    constexpr size_t kMinItems = 8192;
    return std::max(kMinDocuments, documents * kMinItems / std::max<size_t>(items, 1));
}

} // namespace

void StoreImpl::reportUnreadable(const std::string& key, const std::string& why) const {
    {
        std::lock_guard lock(reportedMutex_);
        if (!reported_.insert(key).second)
            return;
    }
    Log().warning(LogTopic::Store,
                  "skipping unreadable record \"" + escapeForLog(key) + "\": " + escapeForLog(why));
}

DocPtr StoreImpl::decodeRecord(const std::string& path, std::string_view bytes) const {
    std::string why;
    auto value = docs::fromJson(bytes, &why);
    if (!value) {
        reportUnreadable(path, why.empty() ? "malformed" : why);
        return nullptr;
    }
    if (!value->map()) {
        reportUnreadable(path, "not a map");
        return nullptr;
    }
    return std::make_shared<const docs::Map>(std::move(*value->map()));
}

DocPtr StoreImpl::load(const std::string& path, std::string* failure, bool* undecodable,
                       bool rememberMissing) const {
    DocPtr doc;
    if (cache_.find(path, &doc))
        return doc;
    std::string bytes;
    leveldb::Status s = db_->Get(verifiedRead(), path, &bytes);
    // A record that cannot be read is not remembered as a missing document.
    if (s.ok() && !(doc = decodeRecord(path, bytes))) {
        if (failure)
            *failure = "unreadable record \"" + escapeForLog(path) + "\"";
        if (undecodable)
            *undecodable = true;
        return nullptr;
    }
    if (!s.ok() && !s.IsNotFound()) {
        if (failure)
            *failure = "store read failed: " + s.ToString();
        return nullptr;
    }
    if (doc || rememberMissing)
        cache_.put(path, doc);
    return doc;
}

bool StoreImpl::prepare(std::string* error) {
    std::string marker;
    leveldb::Status s = db_->Get(verifiedRead(), std::string(storeindex::kIndexedMarker), &marker);
    if (s.ok())
        return true;
    if (!s.IsNotFound()) {
        if (error)
            *error = s.ToString();
        return false;
    }
    // A store written before the query indexes existed, or repaired: index its top-level
    // collections again, dropping whatever entries are left.
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(verifiedRead()));
    leveldb::WriteBatch batch;
    size_t pending = 0;
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        const std::string key = it->key().ToString();
        if (storeindex::isIndexKey(key)) {
            batch.Delete(key); // index keys sort first: these go before any entry is added again
        } else if (storeindex::isDocumentKey(key) &&
                   storeindex::indexedCollection(docs::parentCollection(key))) {
            DocPtr doc = decodeRecord(key, std::string_view(it->value().data(), it->value().size()));
            if (!doc)
                continue;
            storeindex::addEntries(batch, docs::parentCollection(key), docs::lastSegment(key), *doc);
        } else {
            continue;
        }
        if (++pending == 4096) {
            if (s = db_->Write(leveldb::WriteOptions(), &batch); !s.ok())
                break;
            batch.Clear();
            pending = 0;
        }
    }
    if (s.ok() || s.IsNotFound())
        s = it->status();
    if (s.ok()) {
        batch.Put(std::string(storeindex::kIndexedMarker), "1");
        s = db_->Write(leveldb::WriteOptions(), &batch);
    }
    if (!s.ok() && error)
        *error = s.ToString();
    return s.ok();
}

std::optional<docs::Map> StoreImpl::get(const std::string& path, Status* status) const {
    if (!storeindex::isDocumentKey(path)) {
        if (status)
            *status = invalidDocumentPath(path);
        return std::nullopt;
    }
    std::string failure;
    std::shared_lock lock(dataMutex_);
    DocPtr doc = load(path, &failure);
    if (status)
        *status = {failure};
    return doc ? std::optional<docs::Map>(*doc) : std::nullopt;
}

std::shared_ptr<const docs::Map> StoreImpl::read(const std::string& path) const {
    if (!storeindex::isDocumentKey(path))
        return nullptr;
    std::shared_lock lock(dataMutex_);
    return load(path);
}

bool StoreImpl::exists(const std::string& path) const {
    if (!storeindex::isDocumentKey(path))
        return false;
    std::shared_lock lock(dataMutex_);
    return load(path) != nullptr;
}

Status StoreImpl::commit(const std::vector<Write>& writes) {
    return commitWrites(writes);
}

Status StoreImpl::commit(std::vector<Write>&& writes) {
    return commitWrites(writes);
}

Status StoreImpl::sync() {
    if (!synced_)
        return {};
    leveldb::WriteBatch nothing;
    const leveldb::Status s = synced_->write(nothing);
    return s.ok() ? Status{} : Status{"store sync failed: " + s.ToString()};
}

// Each Set that is its document's last write, encoded on several threads, so that a large commit
// holds the lock only to apply what is ready. Takes the data over when `Writes` is modifiable.
template <class Writes> std::vector<Encoded> StoreImpl::encodeAhead(Writes& writes) {
    std::unordered_map<std::string_view, size_t> last;
    last.reserve(writes.size());
    for (size_t i = 0; i < writes.size(); ++i)
        last[writes[i].path] = i;
    std::vector<size_t> sets;
    for (const auto& [path, i] : last)
        if (writes[i].kind == Write::Kind::Set)
            sets.push_back(i);
    std::vector<Encoded> done(writes.size());
    const bool large = writes.size() > kDocumentsPerTask;
    auto encode = [&](size_t k) {
        auto& w = writes[sets[k]];
        Encoded& out = done[sets[k]];
        docs::Value whole(std::move(w.data)); // a copy when the writes are const
        out.json = docs::toJson(whole);
        out.doc = std::make_shared<const docs::Map>(std::move(*whole.map()));
        if (large)
            out.bytes = heapBytes(*out.doc);
    };
    // One commit at a time spreads its encoding, so the host's threads stay bounded whatever the
    // number of committers; one that finds the helpers busy encodes alone rather than wait.
    if (std::unique_lock spread(spreading_, std::try_to_lock); spread.owns_lock()) {
        size_t items = 0;
        for (size_t i : sets)
            items += roughItems(writes[i].data);
        parallelFor(sets.size(), documentsPerTask(sets.size(), items), encode);
    } else {
        for (size_t k = 0; k < sets.size(); ++k)
            encode(k);
    }
    return done;
}

bool StoreImpl::conditionHolds(const Write& w, std::string* failure) const {
    if (w.onlyIfExists.empty())
        return true;
    if (!storeindex::isDocumentKey(w.onlyIfExists)) {
        *failure = invalidDocumentPath(w.onlyIfExists).error;
        return false;
    }
    return load(w.onlyIfExists, failure) != nullptr;
}

// Takes each write's data over when `Writes` is modifiable, copies it otherwise.
//
// The ordering rule, for in-process and network listeners alike: a commit's steps run in order
// under the exclusive data lock, and its delivery ticket is drawn before that lock is released, so
// listeners hear commits in the order they were applied and never a change before one committed
// ahead of it (deliver() hands batches out by ticket).
template <class Writes> Status StoreImpl::commitWrites(Writes& writes) {
    for (const auto& w : writes) {
        if (!storeindex::isDocumentKey(w.path))
            return invalidDocumentPath(w.path);
    }
    std::vector<Encoded> ready = encodeAhead(writes);
    Commit commit;
    {
        std::unique_lock lock(dataMutex_);
        if (Status staged = stage(writes, ready, commit); !staged.ok())
            return staged;
        encodeStaged(commit);
        if (Status persisted = persist(commit); !persisted.ok())
            return persisted;
        applyToCacheAndListeners(commit);
        updateViews(commit);
        if (commit.batch.deliveries.empty())
            return {};
        std::lock_guard turn(turnMutex_);
        commit.batch.ticket = nextTicket_++;
    }
    deliver(std::move(commit.batch));
    return {};
}

// The state each written document ends in, in write order; fails on a document that cannot be read
// and is to be built on. Under the exclusive data lock.
template <class Writes> Status StoreImpl::stage(Writes& writes, std::vector<Encoded>& ready, Commit& commit) {
    for (size_t i = 0; i < writes.size(); ++i) {
        auto& w = writes[i];
        std::string failure;
        if (!conditionHolds(w, &failure)) {
            if (!failure.empty())
                return {failure};
            continue;
        }
        auto [slot, fresh] = commit.staged.try_emplace(w.path);
        Staged& s = slot->second;
        if (fresh) {
            s.collection = w.path.substr(0, w.path.rfind('/')); // the path was checked by the caller
            const bool indexed = storeindex::indexedCollection(s.collection);
            auto views = viewsByCollection_.find(s.collection);
            if (views != viewsByCollection_.end())
                s.views = &views->second;
            if (auto listeners = documentListeners_.find(w.path); listeners != documentListeners_.end())
                s.listeners = &listeners->second;
            s.needsBefore = indexed || s.listeners || s.views;
            // A set or delete replaces the document whole, so a view holding the whole collection
            // tells what it replaces without a read; index entries need the record itself.
            const View* whole = nullptr;
            if (!indexed && w.kind != Write::Kind::Merge && s.views)
                whole = wholeCollection(*s.views);
            if (whole) {
                s.before = heldBy(*whole, std::string_view(w.path).substr(s.collection.size() + 1));
                s.haveBefore = true;
            } else if (s.needsBefore || w.kind == Write::Kind::Merge) {
                // Only a merge builds on the stored document; a set or delete replaces it whole.
                // A document that cannot be read is not built on, nor are index entries a failed
                // read may hide left behind: the commit fails. A set or delete may replace a
                // record that was read but does not decode, which has no index entries.
                bool undecodable = false;
                s.before = load(w.path, &failure, &undecodable, false);
                if (!failure.empty() && (w.kind == Write::Kind::Merge || !undecodable))
                    return {failure};
                s.haveBefore = true;
                if (w.kind == Write::Kind::Merge && s.before)
                    s.after = *s.before;
            }
        }
        switch (w.kind) {
        case Write::Kind::Set:
            if (ready[i].doc)
                s.ready = &ready[i];
            else
                s.after = std::move(w.data);
            break;
        case Write::Kind::Merge:
            if (!s.after)
                s.after.emplace();
            for (auto& [field, value] : w.data)
                s.after->insert_or_assign(field, std::move(value));
            break;
        case Write::Kind::Delete:
            s.after.reset();
            break;
        }
    }
    return {};
}

// Encodes each staged document not encoded ahead. Encoding is most of a large commit's work, and
// each document's is its own, so a large commit spreads it over threads.
void StoreImpl::encodeStaged(Commit& commit) {
    commit.afterDocs.reserve(commit.staged.size());
    std::vector<Staged*> stagedInOrder;
    stagedInOrder.reserve(commit.staged.size());
    for (auto& [path, s] : commit.staged) {
        commit.afterDocs.emplace_back(&path, nullptr);
        stagedInOrder.push_back(&s);
    }
    commit.encoded.resize(commit.staged.size());
    commit.spread = commit.staged.size() > kDocumentsPerTask;
    commit.heap.resize(commit.spread ? commit.staged.size() : 0); // for the cache, beside the encoding
    // What was encoded ahead is only taken over; the rest is encoded here.
    std::vector<size_t> left;
    size_t items = 0;
    for (size_t i = 0; i < stagedInOrder.size(); ++i) {
        Staged& s = *stagedInOrder[i];
        if (s.ready) {
            commit.afterDocs[i].second = std::move(s.ready->doc);
            commit.encoded[i] = std::move(s.ready->json);
            if (commit.spread)
                commit.heap[i] = s.ready->bytes;
        } else if (s.after) {
            left.push_back(i);
            items += roughItems(*s.after);
        }
    }
    parallelFor(left.size(), documentsPerTask(left.size(), items), [&](size_t k) {
        const size_t i = left[k];
        Staged& s = *stagedInOrder[i];
        DocPtr& after = commit.afterDocs[i].second;
        // Encoded as a value it is moved into and back out of: the document is never copied.
        docs::Value whole(std::move(*s.after));
        commit.encoded[i] = docs::toJson(whole);
        after = std::make_shared<const docs::Map>(std::move(*whole.map()));
        if (commit.spread)
            commit.heap[i] = heapBytes(*after);
    });
}

// Writes the documents and their index entries as one leveldb batch.
Status StoreImpl::persist(Commit& commit) {
    leveldb::WriteBatch disk;
    size_t k = 0;
    for (auto& [path, s] : commit.staged) {
        const DocPtr& after = commit.afterDocs[k].second;
        if (after)
            disk.Put(path, commit.encoded[k]);
        else
            disk.Delete(path);
        std::string().swap(commit.encoded[k]);
        ++k;
        if (storeindex::indexedCollection(s.collection))
            storeindex::updateEntries(disk, s.collection, docs::lastSegment(path), s.before.get(),
                                      after.get());
    }
    leveldb::Status ws = db_->Write(leveldb::WriteOptions(), &disk);
    if (!ws.ok())
        return {"store write failed: " + ws.ToString()};
    return {};
}

// Refreshes the cache, notes each watched collection's changes for its views, and queues the
// deliveries to the listeners of each changed document.
void StoreImpl::applyToCacheAndListeners(Commit& commit) {
    size_t k = 0;
    for (auto& [path, s] : commit.staged) {
        DocPtr& after = commit.afterDocs[k].second;
        cache_.refresh(path, after, commit.spread ? std::optional<size_t>(commit.heap[k]) : std::nullopt);
        ++commitsTo_[commitSlot(s.collection)];
        ++k;
        if (!s.haveBefore)
            continue;
        if (s.views) {
            auto& [watched, changes] = commit.touched[s.collection];
            watched = s.views;
            changes.push_back({std::string_view(path).substr(path.rfind('/') + 1), &path, s.before, after});
        }
        if (!s.listeners)
            continue;
        auto result = std::make_shared<const std::optional<docs::Map>>(
            after ? std::optional<docs::Map>(*after) : std::nullopt);
        // Listeners registered together usually share their last result: compare once per result.
        const std::optional<docs::Map>* lastCompared = nullptr;
        bool lastChanged = false;
        for (const auto& l : *s.listeners) {
            if (l->lastDocument.get() != lastCompared) {
                lastCompared = l->lastDocument.get();
                lastChanged = !(*l->lastDocument == *result);
            }
            if (lastChanged) {
                l->lastDocument = result;
                commit.batch.deliveries.push_back({l, result, nullptr});
            }
        }
    }
}

// Brings each view a changed document can enter or leave up to date, each view once.
void StoreImpl::updateViews(Commit& commit) {
    for (const auto& [collection, watchedChanges] : commit.touched) {
        const auto& [watched, changes] = watchedChanges;
        const CollectionViews& views = *watched;
        std::vector<View*> candidates;
        for (const auto& v : views.unfiltered)
            candidates.push_back(v.get());
        for (const auto& [field, uses] : views.filterFields) {
            std::set<std::string> keys;
            for (const Change& c : changes) {
                for (const DocPtr& doc : {c.before, c.after}) {
                    if (const docs::Value* v = doc ? docs::find(*doc, field) : nullptr)
                        keys.insert(filterKey(field, *v));
                }
            }
            for (const std::string& key : keys) {
                if (auto hit = views.byFilter.find(key); hit != views.byFilter.end())
                    for (const auto& v : hit->second)
                        candidates.push_back(v.get());
            }
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (View* view : candidates)
            updateView(*view, changes, commit.batch);
    }
}

Status invalidDocumentPath(const std::string& path) {
    return {"invalid document path: \"" + escapeForLog(path) + "\""};
}

Status invalidCollectionPath(const std::string& path) {
    return {"invalid collection path: \"" + escapeForLog(path) + "\""};
}

} // namespace backend::storeimpl

namespace backend {

using storeimpl::StoreImpl;

std::string unreadableStoreRecord(std::string_view key, std::string_view value) {
    if (!storeindex::isDocumentKey(key))
        return {};
    const auto decoded = docs::fromJson(value);
    return decoded && decoded->map() ? std::string() : "unreadable record \"" + escapeForLog(key) + "\"";
}

std::unique_ptr<Store> Store::inMemory() {
    std::unique_ptr<leveldb::Env> env(leveldb::NewMemEnv(leveldb::Env::Default()));
    leveldb::Options options;
    options.create_if_missing = true;
    options.env = env.get();
    static const leveldb::FilterPolicy* const bloom = leveldb::NewBloomFilterPolicy(10);
    options.filter_policy = bloom;
    leveldb::DB* raw = nullptr;
    if (!leveldb::DB::Open(options, "/lexaro-store", &raw).ok())
        return nullptr;
    auto store = std::make_unique<StoreImpl>(std::move(env), std::unique_ptr<leveldb::DB>(raw));
    if (!store->prepare(nullptr))
        return nullptr;
    return store;
}

std::unique_ptr<Store> Store::open(const std::string& directory, std::string* error) {
    auto db = openLeveldb(directory, error);
    if (!db)
        return nullptr;
    auto store = std::make_unique<StoreImpl>(nullptr, std::move(db));
    if (!store->prepare(error) || !store->keepSyncCount(directory, error))
        return nullptr;
    return store;
}

} // namespace backend
