#include "backend/base/Parallel.h"
#include "backend/store/StoreImpl.h"
#include "backend/store/StoreIndex.h"
#include "backend/store/StoreViews.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"

#include <leveldb/write_batch.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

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

// A Set write's document, encoded before the commit takes the store's lock.
struct Encoded {
    DocPtr doc;
    std::string json;
    size_t bytes = 0; // heapBytes of doc, worked out for large commits only
};

// A document as a commit leaves it, staged under the lock.
struct StoreImpl::Staged {
    std::string collection;
    // What watches the document, found once while staging; the commit mutex keeps them until delivery.
    const CollectionViews* views = nullptr;
    const std::vector<std::shared_ptr<Listener>>* listeners = nullptr;
    bool needsBefore = false;
    bool haveBefore = false;
    DocPtr before;
    std::optional<docs::Map> after;
    Encoded* ready = nullptr; // the document it ends as, encoded ahead
};

// One commit's work from staging to its deliveries.
struct StoreImpl::Commit {
    std::map<std::string, Staged> staged;                         // by path
    std::vector<std::pair<const std::string*, DocPtr>> afterDocs; // in `staged` order; null: deleted
    std::vector<std::string> encoded;                             // in `staged` order
    std::vector<size_t> heap;                                     // cache sizes, for large commits
    bool spread = false;
    // Each watched collection a write changed, with its views; keys lie within `staged`.
    std::unordered_map<std::string_view, std::pair<const CollectionViews*, std::vector<Change>>> touched;
    Batch batch;
};

Status StoreImpl::commit(const std::vector<Write>& writes) {
    return commitWrites(writes);
}

Status StoreImpl::commit(std::vector<Write>&& writes) {
    return commitWrites(writes);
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
// Commits run one at a time under the commit mutex: each stages from what the one before it left,
// under the shared data lock, so reads go on meanwhile, then encodes and writes (and syncs, on disk)
// with no data lock held. Only then does it take the exclusive data lock, to move the reads' leveldb
// snapshot past its write and apply it to the cache, views and listeners: nothing of a commit is
// read or heard before it is on disk, and the sync no longer holds up the reads.
//
// The ordering rule, for in-process and network listeners alike: a commit's delivery ticket is
// drawn under the exclusive data lock in commit order, so listeners hear commits in the order they
// were applied and never a change before one committed ahead of it (deliver() hands batches out by
// ticket). Listeners are added and removed under the commit mutex too, so what a commit found
// watching its documents when it staged is what watches them when it applies.
template <class Writes> Status StoreImpl::commitWrites(Writes& writes) {
    for (const auto& w : writes) {
        if (!storeindex::isDocumentKey(w.path))
            return invalidDocumentPath(w.path);
    }
    std::vector<Encoded> ready = encodeAhead(writes);
    Commit commit;
    {
        std::lock_guard order(commitMutex_);
        {
            std::shared_lock lock(dataMutex_);
            if (Status staged = stage(writes, ready, commit); !staged.ok())
                return staged;
        }
        encodeStaged(commit);
        if (Status persisted = persist(commit); !persisted.ok())
            return persisted;
        std::unique_lock lock(dataMutex_);
        moveReadsPastWrites();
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

void StoreImpl::moveReadsPastWrites() {
    leveldb::DB* db = db_.get();
    applied_ = Applied(db->GetSnapshot(), [db](const leveldb::Snapshot* past) { db->ReleaseSnapshot(past); });
}

// The state each written document ends in, in write order; fails on a document that cannot be read
// and is to be built on. Under the commit mutex and the shared data lock.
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

// Writes the documents and their index entries as one leveldb batch, synced in that same write when
// the store is on disk; nothing is applied in memory before it is there.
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
    if (synced_) {
        if (leveldb::Status ws = synced_->write(disk); !ws.ok())
            return {"store write failed: " + ws.ToString(), true};
        return {};
    }
    if (leveldb::Status ws = db_->Write(leveldb::WriteOptions(), &disk); !ws.ok())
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

} // namespace backend::storeimpl
