/*
 * Writes a backup of a running host: forEachRecord streams the snapshot's records, and
 * BackupWriter turns them into a new data directory. create builds <directory>.partial with its
 * marker and both databases, add batches each record, and finish writes the last batches, removes
 * the marker and renames the copy into place. A writer destroyed before a successful finish
 * removes the partial copy.
 */
#include "backend/Backup.h"

#include "backend/DataDirectory.h"
#include "backend/base/FileModes.h"
#include "backend/store/Leveldb.h"

#include <leveldb/write_batch.h>

#include <filesystem>

namespace backend {

namespace {

// Records are written in batches of about this size, so a large store needs little memory.
constexpr size_t kBatchBytes = size_t(4) << 20;

// Always false, so callers can `return fail(...)`; `error` may be null.
bool fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return false;
}

} // namespace

bool forEachRecord(const HostSnapshot& snapshot, const BackupRecord& each, std::string* error) {
    if (!snapshot.store || !snapshot.accounts)
        return fail(error, "a host that keeps its data in memory has nothing to back up");
    // The accounts are read only after every store record was handed on.
    return snapshot.store->forEach([&](auto key, auto value) { return each(BackupPart::Store, key, value); },
                                   error) &&
           snapshot.accounts->forEach(
               [&](auto key, auto value) { return each(BackupPart::Auth, key, value); }, error);
}

// One database of the copy with its pending batch; `records` counts every record added, including
// those not yet written.
struct BackupWriter::Database {
    std::unique_ptr<leveldb::DB> db;
    leveldb::WriteBatch batch;
    size_t records = 0;
};

namespace fs = std::filesystem;

bool backupTargetOutside(const std::string& dataDir, const std::string& target, std::string* error) {
    std::error_code ec;
    const fs::path data = fs::weakly_canonical(fs::absolute(dataDir, ec), ec);
    const fs::path copy = fs::weakly_canonical(fs::absolute(target, ec), ec);
    if (ec)
        return fail(error, "cannot resolve the backup directory " + target + ": " + ec.message());
    // Example: data /d with target /d/b gives "b" and is refused; target /e gives "../e" and
    // passes. The data directory itself gives "." and is refused too.
    const fs::path inside = copy.lexically_relative(data);
    if (!inside.empty() && *inside.begin() != "..")
        return fail(error, "the backup directory " + target + " lies inside the data directory " + dataDir +
                               "; choose one outside it");
    return true;
}

std::unique_ptr<BackupWriter> BackupWriter::create(const std::string& directory, std::string* error) {
    std::error_code ec;
    const std::string partial = directory + ".partial";
    for (const std::string& path : {directory, partial}) {
        const fs::file_status status = fs::symlink_status(path, ec);
        // symlink_status does not follow links, so a link is never taken for an empty directory
        // and is refused.
        if (fs::exists(status) && !(fs::is_directory(status) && fs::is_empty(path, ec))) {
            fail(error, "the backup directory " + path + " must be new or empty");
            return nullptr;
        }
    }
    std::unique_ptr<BackupWriter> writer(new BackupWriter);
    writer->target_ = directory;
    writer->partial_ = partial;
    // Marked before anything else is written, so that no half copy can pass for a data directory.
    if (!createPrivateDirectories(partial, error) ||
        !writePrivateFile((fs::path(partial) / kUnfinishedBackupMarker).string(), {}, error))
        return nullptr;
    DataDirectoryOptions options;
    options.unfinishedBackup = true;
    // The option lets the open accept the marker this writer just wrote.
    writer->directory_ = DataDirectory::open(partial, error, options);
    if (!writer->directory_)
        return nullptr;
    writer->store_ = std::make_unique<Database>();
    writer->auth_ = std::make_unique<Database>();
    writer->store_->db = openLeveldb(writer->directory_->storePath(), error);
    if (writer->store_->db)
        writer->auth_->db = openLeveldb(writer->directory_->authPath(), error);
    if (!writer->store_->db || !writer->auth_->db)
        return nullptr;
    // Marked opened so that closing the directory writes the databases' closing records.
    writer->directory_->markOpened();
    return writer;
}

BackupWriter::~BackupWriter() {
    // The databases close before the directory, so the closing record lists their final files.
    store_.reset();
    auth_.reset();
    directory_.reset();
    if (!finished_) {
        std::error_code ec;
        fs::remove_all(partial_, ec);
    }
}

bool BackupWriter::add(BackupPart part, std::string_view key, std::string_view value, std::string* error) {
    // The copy counts its own synced writes from none.
    if (key == kSyncedCountKey)
        return true;
    Database& db = part == BackupPart::Store ? *store_ : *auth_;
    db.batch.Put(leveldb::Slice(key.data(), key.size()), leveldb::Slice(value.data(), value.size()));
    ++db.records;
    // The batch is written once it reaches about 4 MiB, e.g. after a few thousand 1 KiB records.
    return db.batch.ApproximateSize() < kBatchBytes || flush(db, error);
}

bool BackupWriter::flush(Database& db, std::string* error) {
    leveldb::WriteOptions options;
    options.sync = true;
    const leveldb::Status s = db.db->Write(options, &db.batch);
    // Cleared even when the write fails, so a failed batch is not written again.
    db.batch.Clear();
    return s.ok() || fail(error, "cannot write the backup: " + s.ToString());
}

bool BackupWriter::finish(std::string* error) {
    if (!flush(*store_, error) || !flush(*auth_, error))
        return false;
    store_->db.reset();
    auth_->db.reset();
    directory_.reset(); // records the databases' files, as a stopping host does
    std::error_code ec;
    // The marker's removal is on disk before the copy takes its name: a power cut leaves either a
    // partial copy that a start refuses, or a complete one.
    fs::remove(fs::path(partial_) / kUnfinishedBackupMarker, ec);
    // syncDirectory runs only when the removal worked.
    if (ec || !syncDirectory(partial_, error))
        return ec ? fail(error, "cannot complete the backup " + partial_ + ": " + ec.message()) : false;
    fs::rename(partial_, target_, ec);
    if (ec)
        return fail(error, "cannot rename " + partial_ + " to " + target_ + ": " + ec.message());
    // Set before the entry is synced: after the rename, partial_ no longer names the copy, and a
    // failed sync must not trigger removal.
    finished_ = true;
    return syncEntry(target_, error);
}

size_t BackupWriter::records(BackupPart part) const {
    // Counts records added so far, whether or not their batch was written.
    return (part == BackupPart::Store ? store_ : auth_)->records;
}

} // namespace backend
