/*
 * Reads and prepares the leveldb-backed store. load looks a path up in the bounded cache, then in
 * leveldb, and accepts only records that decode to a JSON map. Public reads hold dataMutex_ shared
 * around load. Both open paths build a StoreImpl and run prepare before returning it, which
 * rebuilds the query indexes when their marker is absent. The disk path then also starts the
 * synced-write count.
 */
#include "backend/store/Store.h"

#include "backend/base/Log.h"
#include "backend/store/Leveldb.h"
#include "backend/store/StoreEscape.h"
#include "backend/store/StoreImpl.h"
#include "backend/store/StoreIndex.h"
#include "docmodel/Json.h"
#include "docmodel/Path.h"

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>
#include <leveldb/write_batch.h>

#include <mutex>
#include <shared_mutex>

namespace backend::storeimpl {

// Warns once per key: reported_ keeps every key already logged, so repeated reads of one bad
// record do not flood the log. The lock covers only the set.
void StoreImpl::reportUnreadable(const std::string& key, const std::string& why) const {
    {
        std::lock_guard lock(reportedMutex_);
        if (!reported_.insert(key).second)
            return;
    }
    Log().warning(LogTopic::Store,
                  "skipping unreadable record \"" + escapeForLog(key) + "\": " + escapeForLog(why));
}

// Anything that is not a JSON map is reported and yields null, which load treats as unreadable
// rather than missing.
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

// Null with *failure set means an unreadable record or a read error; null without it means absent.
// With fromDisk set, results are collected there instead of going into the cache.
DocPtr StoreImpl::load(const std::string& path, std::string* failure, bool* undecodable, bool rememberMissing,
                       const ReadMode& mode) const {
    DocPtr doc;
    if (!mode.uncached && cache_.find(path, &doc))
        return doc;
    std::string bytes;
    leveldb::Status s = db_->Get(readOptions(mode), path, &bytes);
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
    // Uncached reads never touch the cache, and a missing document is remembered (as null) only
    // when rememberMissing asks for it.
    if (mode.uncached || !(doc || rememberMissing))
        return doc;
    if (mode.fromDisk)
        mode.fromDisk->emplace_back(path, doc);
    else
        cache_.put(path, doc);
    return doc;
}

bool StoreImpl::prepare(std::string* error) {
    std::string marker;
    leveldb::Status s = db_->Get(verifiedRead(), std::string(storeindex::kIndexedMarker), &marker);
    if (s.ok()) {
        moveReadsPastWrites();
        return true;
    }
    // Any error other than NotFound, such as a checksum failure under verifiedRead, refuses the
    // store instead of rebuilding over damage.
    if (!s.IsNotFound()) {
        if (error)
            *error = s.ToString();
        return false;
    }
    // A store written before the query indexes existed, or repaired: index its top-level
    // collections again, dropping whatever entries are left. Each part is synced, so the marker
    // never reaches the disk ahead of an entry that a log switch left behind in an unsynced log.
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(verifiedRead()));
    leveldb::WriteOptions synced;
    synced.sync = true;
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
        // Flushes after every 4096 deletions or indexed documents to bound the batch; records
        // skipped by continue are not counted.
        if (++pending == 4096) {
            if (s = db_->Write(synced, &batch); !s.ok())
                break;
            batch.Clear();
            pending = 0;
        }
    }
    // s is still NotFound from the marker lookup when nothing was flushed, so both that and a
    // successful flush fall through to the iterator's status, which reports a read error that
    // ended the loop.
    if (s.ok() || s.IsNotFound())
        s = it->status();
    if (s.ok()) {
        // The marker goes in the last batch, after every entry, so a stop before it leaves the
        // rebuild to run again on the next start.
        batch.Put(std::string(storeindex::kIndexedMarker), "1");
        s = db_->Write(synced, &batch);
    }
    if (!s.ok() && error)
        *error = s.ToString();
    if (s.ok())
        moveReadsPastWrites();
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
    // An empty failure gives an ok status, so a missing document reads as ok with nullopt.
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

Status invalidDocumentPath(const std::string& path) {
    return {"invalid document path: \"" + escapeForLog(path) + "\""};
}

Status invalidCollectionPath(const std::string& path) {
    return {"invalid collection path: \"" + escapeForLog(path) + "\""};
}

} // namespace backend::storeimpl

namespace backend {

using storeimpl::StoreImpl;

// Keys that are not document keys, such as index entries, are never refused; a document key must
// decode to a JSON map.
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
    // One bloom policy at 10 bits per key, shared by every in-memory store, made once and never
    // freed.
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
    return open(directory, error, LeveldbOptions{});
}

std::unique_ptr<Store> Store::open(const std::string& directory, std::string* error,
                                   const LeveldbOptions& options) {
    auto db = openLeveldb(directory, error, options);
    if (!db)
        return nullptr;
    auto store = std::make_unique<StoreImpl>(nullptr, std::move(db));
    // Index rebuild first, then the synced-write count; if either fails, nullptr is returned with
    // *error and the store is destroyed.
    if (!store->prepare(error) || !store->keepSyncCount(directory, error, options.halt))
        return nullptr;
    return store;
}

} // namespace backend
