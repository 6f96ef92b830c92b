#pragma once
// The store's implementation, shared by the files that hold its parts: reads (Store.cpp), queries
// (StoreQuery.cpp), views and listeners (StoreViews.cpp) and the steps of a commit (StoreCommit.cpp).

#include "backend/store/Leveldb.h"
#include "backend/store/Snapshot.h"
#include "backend/store/Store.h"
#include "backend/store/StoreCache.h"
#include "backend/store/StoreViews.h"
#include "backend/store/WriterFirstMutex.h"

#include <leveldb/db.h>
#include <leveldb/env.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace backend::storeimpl {

[[nodiscard]] Status invalidDocumentPath(const std::string& path);
[[nodiscard]] Status invalidCollectionPath(const std::string& path);

struct Encoded;

// How a read finds documents. Under the data lock (the default) it reads the database as the last
// commit applied in memory left it, through the cache, and adds what it read from disk. Outside the
// lock it reads `snapshot`, that moment taken under the lock, and adds nothing, since a commit may
// apply meanwhile: with `fromDisk` it reads through the cache and keeps its disk reads there, for the
// cache once the read is known to stand; with `uncached` it reads that moment of the database alone.
struct ReadMode {
    std::vector<std::pair<std::string, DocPtr>>* fromDisk = nullptr;
    const leveldb::Snapshot* snapshot = nullptr;
    bool uncached = false;
};

class StoreImpl final : public Store {
public:
    StoreImpl(std::unique_ptr<leveldb::Env> env, std::unique_ptr<leveldb::DB> db)
        : env_(std::move(env)), db_(std::move(db)) {}

    // Indexes a store that has no query indexes yet; reads see the database from then on.
    bool prepare(std::string* error);
    [[nodiscard]] bool keepSyncCount(const std::string& directory, std::string* error,
                                     std::shared_ptr<WriteHalt> halt) {
        synced_ = std::make_unique<SyncedWrites>();
        return synced_->open(db_.get(), directory, error, std::move(halt));
    }

    std::optional<docs::Map> get(const std::string& path, Status* status) const override;
    std::vector<Document> query(const Query& query, Status* status) const override;
    std::shared_ptr<const docs::Map> read(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    Status commit(const std::vector<Write>& writes) override;
    Status commit(std::vector<Write>&& writes) override;
    ListenerId listenDocument(const std::string& path, DocumentListener listener, Status* status) override;
    ListenerId listenQuery(const Query& query, QueryListener listener, Status* status) override;
    void removeListener(ListenerId id) override;
    std::unique_ptr<DatabaseSnapshot> snapshot() const override {
        return std::make_unique<DatabaseSnapshot>(*db_);
    }

    void deliverInTurn(Batch& batch);

private:
    // The moment a read sees: the mode's own, else (under the data lock) the one applied last.
    [[nodiscard]] leveldb::ReadOptions readOptions(const ReadMode& mode) const {
        leveldb::ReadOptions options = verifiedRead();
        options.snapshot = mode.snapshot ? mode.snapshot : applied_.get();
        return options;
    }

    // A document, or null when missing; also null, with *failure set, when it cannot be read, and
    // *undecodable set when it was read but does not decode. Without `rememberMissing` a missing
    // document is not cached: one a commit is about to create stays out until it is read.
    [[nodiscard]] DocPtr load(const std::string& path, std::string* failure = nullptr,
                              bool* undecodable = nullptr, bool rememberMissing = true,
                              const ReadMode& mode = {}) const;
    [[nodiscard]] DocPtr decodeRecord(const std::string& path, std::string_view bytes) const;
    // With `failure`, a record that cannot be read sets it rather than being left out unnoticed.
    [[nodiscard]] std::vector<Document> runQuery(const Query& q, std::string* failure = nullptr,
                                                 const ReadMode& mode = {}) const;
    [[nodiscard]] std::vector<Document> scanCollection(const Query& q, std::string* failure,
                                                       const ReadMode& mode) const;
    [[nodiscard]] std::vector<Document> indexedEquality(const Query& q, std::string* failure,
                                                        const ReadMode& mode) const;
    [[nodiscard]] std::vector<Document> indexedOrder(const Query& q, std::string* failure,
                                                     const ReadMode& mode) const;
    void reportUnreadable(const std::string& key, const std::string& why) const;

    // A commit's staged documents and its work, with the steps in StoreCommit.cpp.
    struct Staged;
    struct Commit;

    template <class Writes> Status commitWrites(Writes& writes);
    // The steps of a commit, in this order, under the commit mutex; see commitWrites for the data
    // lock each takes.
    template <class Writes> Status stage(Writes& writes, std::vector<Encoded>& ready, Commit& commit);
    void encodeStaged(Commit& commit);
    Status persist(Commit& commit);
    void moveReadsPastWrites();
    void applyToCacheAndListeners(Commit& commit);
    void updateViews(Commit& commit);
    // By write: the document of each Set that is its path's last write, encoded; others stay empty.
    template <class Writes> std::vector<Encoded> encodeAhead(Writes& writes);
    // Whether the write is to be applied; false with *failure set when its condition cannot be read.
    bool conditionHolds(const Write& w, std::string* failure) const;
    void updateView(View& view, const std::vector<Change>& changes, Batch& batch);
    void attachView(const std::shared_ptr<View>& view);
    void detachView(const std::shared_ptr<View>& view);
    ListenerId registerLocked(const std::shared_ptr<Listener>& listener, Batch& batch);
    // A first result read ahead of the exclusive lock, with the count of commits to its collection it
    // was read at: it stands if that count has not moved once the lock is taken.
    template <class Result> struct Ahead {
        Result result;
        uint64_t commits = 0;
    };
    // The database as the last commit applied in memory left it, released once no read holds it.
    using Applied = std::shared_ptr<const leveldb::Snapshot>;
    // A query's rows read outside the data lock, so that a long read keeps no commit waiting; the
    // moment it read, the disk reads it kept and its failure go with it.
    struct RowsAhead : Ahead<std::vector<Document>> {
        Applied applied;
        std::vector<std::pair<std::string, DocPtr>> fromDisk;
        std::string failure;
    };
    [[nodiscard]] RowsAhead readAhead(const Query& q) const;
    // Under the data lock: whether the rows still stand, the cache taking their disk reads if so.
    [[nodiscard]] bool stands(RowsAhead& ahead, const Query& q) const;
    // None when the result is held already.
    [[nodiscard]] std::optional<RowsAhead> rowsAhead(const Query& q, const std::string& key) const;
    [[nodiscard]] std::optional<Ahead<DocResult>> documentAhead(const std::string& path) const;
    // Reads ahead before one goes under the lock: a collection committed to during each read.
    static constexpr int kReadsAhead = 3;
    [[nodiscard]] static size_t commitSlot(std::string_view collection) {
        return std::hash<std::string_view>()(collection) % kCommitSlots;
    }
    void deliver(Batch batch);
    static void drainOwed();

    // The env of an in-memory store; declared first so the database closes before it goes.
    std::unique_ptr<leveldb::Env> env_;
    std::unique_ptr<leveldb::DB> db_;
    std::unique_ptr<SyncedWrites> synced_; // on disk only
    // Orders the commits; taken before dataMutex_ by commits and by listeners' registration and
    // removal, so that what a commit finds watching as it stages still watches when it applies.
    std::mutex commitMutex_;
    // Queries read outside it; a commit waiting for it goes before readers that come after.
    mutable WriterFirstMutex dataMutex_;
    // What reads of the database see: a commit's write is on disk before it is applied. Guarded by
    // dataMutex_; a read outside the lock holds the one it took.
    Applied applied_;
    mutable DocumentCache cache_{kCacheBytes};
    mutable std::mutex reportedMutex_;
    mutable std::unordered_set<std::string> reported_;

    // Listener indexes, guarded by dataMutex_.
    std::unordered_map<std::string, std::vector<std::shared_ptr<Listener>>> documentListeners_;
    std::unordered_map<std::string, std::shared_ptr<View>> viewsByKey_;
    std::unordered_map<std::string, CollectionViews> viewsByCollection_;
    std::unordered_map<ListenerId, std::shared_ptr<Listener>> listenersById_;
    ListenerId nextId_ = 1;
    // Commits counted by the collection they write to, a few collections sharing a count; guarded by
    // dataMutex_.
    static constexpr size_t kCommitSlots = 256;
    std::array<uint64_t, kCommitSlots> commitsTo_{};

    // Notifications run one batch at a time in ticket order; tickets are drawn under dataMutex_,
    // so that order is the commit order.
    std::mutex turnMutex_;
    std::condition_variable turnCv_;
    uint64_t nextTicket_ = 0;
    uint64_t turn_ = 0;
    // Held by the one commit that spreads its encoding over helper threads.
    std::mutex spreading_;

    static constexpr size_t kCacheBytes = size_t(192) << 20;
    // Documents a thread encodes at a time in a large commit; smaller commits use one thread.
    static constexpr size_t kDocumentsPerTask = 32;
};

} // namespace backend::storeimpl
