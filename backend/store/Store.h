#pragma once
// The host's document store: thread-safe documents with set, merge, delete and atomic
// multi-document commits, queries, and listeners told of every commit that changes their result.
// Kept in leveldb, on disk when opened on a directory, in memory otherwise; reads go through a
// bounded cache, and top-level collections keep indexes for equality and ordered queries.

#include "backend/store/Snapshot.h"
#include "docmodel/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend {

struct LeveldbOptions;

// A document's fields, shared by every copy and never changed: the store's cache, its views and
// every reader of a result hold the one map, so copying a Document does not copy its fields.
class DocumentData {
public:
    DocumentData() : map_(none()) {}
    DocumentData(docs::Map map) : map_(std::make_shared<const docs::Map>(std::move(map))) {}
    explicit DocumentData(std::shared_ptr<const docs::Map> map) : map_(std::move(map)) {
        if (!map_)
            map_ = none();
    }

    operator const docs::Map&() const { return *map_; }
    // For writers of values: a copy, as converting the map itself would make.
    operator docs::Value() const { return docs::Value(*map_); }
    [[nodiscard]] const docs::Map& operator*() const { return *map_; }
    [[nodiscard]] const docs::Map* operator->() const { return map_.get(); }
    [[nodiscard]] const std::shared_ptr<const docs::Map>& shared() const { return map_; }

    [[nodiscard]] docs::Map::const_iterator begin() const { return map_->begin(); }
    [[nodiscard]] docs::Map::const_iterator end() const { return map_->end(); }
    [[nodiscard]] docs::Map::const_iterator find(std::string_view key) const { return map_->find(key); }
    [[nodiscard]] size_t count(std::string_view key) const { return map_->count(key); }
    [[nodiscard]] bool contains(std::string_view key) const { return map_->contains(key); }
    [[nodiscard]] size_t size() const { return map_->size(); }
    [[nodiscard]] bool empty() const { return map_->empty(); }

    friend bool operator==(const DocumentData& a, const DocumentData& b) {
        return a.map_ == b.map_ || *a.map_ == *b.map_;
    }
    friend bool operator==(const DocumentData& a, const docs::Map& b) { return *a.map_ == b; }

private:
    static const std::shared_ptr<const docs::Map>& none() {
        static const auto nothing = std::make_shared<const docs::Map>();
        return nothing;
    }
    std::shared_ptr<const docs::Map> map_;
};

struct Document {
    std::string path; // full document path, e.g. "users/u1"
    std::string id;   // last segment of the path
    DocumentData data;
    friend bool operator==(const Document&, const Document&) = default;
};

struct Query {
    std::string collection;                                 // collection path
    std::vector<std::pair<std::string, docs::Value>> equal; // field == value, all must hold
    std::optional<std::string> orderByDescending;           // field; documents lacking it are left out
    std::optional<size_t> limit;
};

struct Write {
    enum class Kind { Set, Merge, Delete };
    Kind kind = Kind::Set;
    std::string path;
    docs::Map data; // Set: the whole document; Merge: top-level fields to replace
    // When set, the write applies only if this document exists as the commit is applied, so a write
    // about a player cannot bring back one deleted since it was prepared.
    std::string onlyIfExists = {};
};

// An error text, empty on success.
struct Status {
    std::string error;
    // The store stopped writing after a write that could not be put on disk: whether this one
    // survives is unknown, so it is answered neither as saved nor as lost.
    bool halted = false;
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// Why a record of the store's database cannot be used (empty when it can): a document that does not
// decode. A start refuses such a record, and a repair drops it.
[[nodiscard]] std::string unreadableStoreRecord(std::string_view key, std::string_view value);

class Store {
public:
    using ListenerId = uint64_t;
    // Called with the document's data, or nullopt when it does not exist.
    using DocumentListener = std::function<void(const std::optional<docs::Map>&)>;
    using QueryListener = std::function<void(const std::vector<Document>&)>;

    // Opens (creating when needed) a persistent store in `directory`; nullptr with *error on failure.
    // Records that cannot be decoded are reported on standard error when first read; a read of one
    // is an error, and a commit that would build on or replace one unseen fails.
    [[nodiscard]] static std::unique_ptr<Store> open(const std::string& directory, std::string* error);
    [[nodiscard]] static std::unique_ptr<Store> open(const std::string& directory, std::string* error,
                                                     const LeveldbOptions& options);
    [[nodiscard]] static std::unique_ptr<Store> inMemory();
    virtual ~Store() = default;

    // A document's data, nullopt when missing; error for an invalid path.
    [[nodiscard]] virtual std::optional<docs::Map> get(const std::string& path,
                                                       Status* status = nullptr) const = 0;
    [[nodiscard]] virtual std::vector<Document> query(const Query& query, Status* status = nullptr) const = 0;
    // The same, shared rather than copied, for readers that only look: null when missing or invalid.
    [[nodiscard]] virtual std::shared_ptr<const docs::Map> read(const std::string& path) const {
        auto doc = get(path);
        return doc ? std::make_shared<const docs::Map>(std::move(*doc)) : nullptr;
    }
    // Whether the document exists, without copying it; false for an invalid path.
    [[nodiscard]] virtual bool exists(const std::string& path) const { return get(path).has_value(); }
    // Applies every write or none. A store on disk has the commit synced to disk, in the write that
    // holds it, before anything reads it or it returns. Listeners whose result changed are told after
    // the commit, on the committing thread, outside the store's lock.
    virtual Status commit(const std::vector<Write>& writes) = 0;
    // The same, taking the written data over instead of copying it.
    virtual Status commit(std::vector<Write>&& writes) { return commit(std::as_const(writes)); }
    Status set(const std::string& path, docs::Map data) {
        return commit({{Write::Kind::Set, path, std::move(data)}});
    }
    Status merge(const std::string& path, docs::Map data) {
        return commit({{Write::Kind::Merge, path, std::move(data)}});
    }
    Status remove(const std::string& path) { return commit({{Write::Kind::Delete, path, {}}}); }
    // The listener gets the current result at once (on the calling thread), then one call per commit
    // that changes it. Returns 0 and sets *status for an invalid path.
    virtual ListenerId listenDocument(const std::string& path, DocumentListener listener,
                                      Status* status = nullptr) = 0;
    virtual ListenerId listenQuery(const Query& query, QueryListener listener, Status* status = nullptr) = 0;
    // After this returns the listener is never called again.
    virtual void removeListener(ListenerId id) = 0;

    // The stored records as they stand now, to be copied while commits go on; nullptr for a store
    // that cannot be copied.
    [[nodiscard]] virtual std::unique_ptr<DatabaseSnapshot> snapshot() const { return nullptr; }
};

} // namespace backend
