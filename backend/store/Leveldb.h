#pragma once
// Opening the leveldb databases under the data directory.

#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/write_batch.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// Ends the writing of every database that shares it once one of their writes could not be put on
// disk: whether that write survives is unknown, so nothing after it may be answered as saved.
class WriteHalt {
public:
    // `onHalt` is told the line once. Without it, the line goes to the process's log and the process
    // ends at once, as databases do since failed syncs were found to lose data silently.
    explicit WriteHalt(std::function<void(const std::string& line)> onHalt = {})
        : onHalt_(std::move(onHalt)) {}
    // The line the writing ended with; empty while it goes on.
    [[nodiscard]] std::string reason() const;
    // Ends the writing with `line`, which names the file and the error; a second call changes nothing.
    void halt(const std::string& line);

private:
    mutable std::mutex mutex_;
    std::string reason_;
    std::function<void(const std::string& line)> onHalt_;
};

// How the host's databases are opened, the same for each.
struct LeveldbOptions {
    // The files; null: the machine's own, each log written into room made ahead of its records (tests
    // pass one that fails or cuts).
    leveldb::Env* env = nullptr;
    size_t writeBufferSize = 0;      // bytes a log takes before leveldb starts the next; 0: the host's own
    std::shared_ptr<WriteHalt> halt; // shared by the databases of one host; null: one of their own
};

// Opens the database in `directory`: a missing or empty directory gets a new database (parents
// created owner-only); any other directory must hold one that passes leveldb's full checks, and is
// never replaced. nullptr with a one-line *error on failure.
[[nodiscard]] std::unique_ptr<leveldb::DB> openLeveldb(const std::string& directory, std::string* error,
                                                       const LeveldbOptions& options = {});

// A database opened so that nothing on disk changes: what opening writes (the recovered log, a new
// manifest) stays in memory. For the checks that run before a database is opened for writing.
struct DryRunLeveldb {
    std::unique_ptr<leveldb::Env> env; // declared first: the database closes before it goes
    std::unique_ptr<leveldb::DB> db;
};
[[nodiscard]] std::optional<DryRunLeveldb> openLeveldbDryRun(const std::string& directory,
                                                             std::string* error);

// Reads every record of `db` with its checksums verified, and hands each to `check`, which returns
// why the record cannot be used (empty when it can). Empty when all are read and used; else why not.
using RecordCheck = std::function<std::string(std::string_view key, std::string_view value)>;
[[nodiscard]] std::string unreadableLeveldbRecord(leveldb::DB& db, const RecordCheck& check);

// Reads that decisions depend on: a block whose checksum fails is an error, never a missing record.
[[nodiscard]] leveldb::ReadOptions verifiedRead();

// The key under which a database counts the synced writes it holds.
inline constexpr std::string_view kSyncedCountKey = "\x01meta\x01synced";

// Writes that are synced before they are acknowledged. Each is counted in the database itself, and
// the count is kept in a file beside it once the write is on disk, so that a start can tell when
// the database came back with fewer writes than were acknowledged.
//
// Each write is synced itself: leveldb starts a new log when its write buffer fills and closes the
// old one unsynced, so a sync on a later write would not cover an earlier one. A write that fails
// ends the database's writing: its record may or may not be in the log, so no later write is
// answered as saved over it.
class SyncedWrites {
public:
    SyncedWrites() = default;
    ~SyncedWrites();
    SyncedWrites(const SyncedWrites&) = delete;
    SyncedWrites& operator=(const SyncedWrites&) = delete;

    // Continues the count `db` holds and keeps it in `directory` from now on; false with *error when
    // it cannot. A failed write ends the writing through `halt` (one of its own when null).
    [[nodiscard]] bool open(leveldb::DB* db, const std::string& directory, std::string* error,
                            std::shared_ptr<WriteHalt> halt = nullptr);
    // Writes `batch` with the next count, synced; then records the count. OK once the write is on
    // disk, also when the count could not be recorded (that failure ends later writes).
    leveldb::Status write(leveldb::WriteBatch& batch);

private:
    [[nodiscard]] bool record(uint64_t count) const;

    std::mutex mutex_;
    leveldb::DB* db_ = nullptr;
    std::string directory_;
    int fd_ = -1;
    uint64_t count_ = 0;
    std::shared_ptr<WriteHalt> halt_;
};

// The synced writes `db` holds; nullopt with *error when the count cannot be read.
[[nodiscard]] std::optional<uint64_t> syncedCount(leveldb::DB& db, std::string* error);
// The count kept beside the database in `directory` (0 when none was kept yet).
[[nodiscard]] std::optional<uint64_t> acknowledgedCount(const std::string& directory, std::string* error);
// Whether that count is kept at all: a database opened by Lexaro keeps it from its first open.
[[nodiscard]] bool acknowledgedCountKept(const std::string& directory);
// The name of that file inside the database's directory.
inline constexpr const char* kAcknowledgedFile = "lexaro-synced";

// Reads every log and manifest of the database in `directory` without opening it (so nothing is
// written); empty when each record reads back intact, otherwise which file is damaged.
[[nodiscard]] std::string damagedLeveldbFile(const std::string& directory);

// What a repair did: the records the database holds afterwards, and those dropped because they
// were read but could not be used.
struct RepairCount {
    size_t kept = 0;
    size_t dropped = 0;
};

// Rebuilds what can be read of a damaged database in `directory` (a missing one is created),
// removes the records `check` refuses, and says how many are kept and dropped; nullopt with
// *error when even that fails. The count of acknowledged writes starts again from what is kept.
[[nodiscard]] std::optional<RepairCount> repairLeveldb(const std::string& directory, const RecordCheck& check,
                                                       std::string* error);

} // namespace backend
