/*
 * Holds a leveldb snapshot from construction to destruction, so forEach walks the records as they
 * stood then while writers go on. Each pass verifies checksums and fails either when `each` stops
 * it or when the iterator reports an error.
 */
#include "backend/store/Snapshot.h"

#include <leveldb/db.h>

#include <memory>
#include <utility>

namespace backend {

namespace {

bool fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return false;
}

} // namespace

DatabaseSnapshot::DatabaseSnapshot(leveldb::DB& db) : db_(db), snapshot_(db.GetSnapshot()) {}

DatabaseSnapshot::~DatabaseSnapshot() {
    db_.ReleaseSnapshot(snapshot_);
}

bool DatabaseSnapshot::forEach(const std::function<bool(std::string_view, std::string_view)>& each,
                               std::string* error) const {
    leveldb::ReadOptions options;
    options.snapshot = snapshot_;
    options.verify_checksums = true;
    options.fill_cache = false; // a whole pass would push the players' records out
    std::unique_ptr<leveldb::Iterator> it(db_.NewIterator(options));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        if (!each(std::string_view(it->key().data(), it->key().size()),
                  std::string_view(it->value().data(), it->value().size())))
            return fail(error, "the copy was given up");
    }
    // Checked after the loop because an iterator that hits a bad block just stops being valid, so
    // a damaged record would otherwise look like the end of the data.
    if (!it->status().ok())
        return fail(error, "cannot read a record: " + it->status().ToString());
    return true;
}

} // namespace backend
