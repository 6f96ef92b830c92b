#include "backend/Leveldb.h"

#include "backend/FileModes.h"
#include "backend/StoreIndex.h"

#include <leveldb/dumpfile.h>
#include <leveldb/env.h>
#include <leveldb/filter_policy.h>

#include <filesystem>

namespace backend {

namespace {

namespace fs = std::filesystem;

// leveldb's own LOG would rotate on every open, also on one that then refuses damaged data.
class QuietLogger final : public leveldb::Logger {
public:
    void Logv(const char*, std::va_list) override {}
};

leveldb::Logger* quietLogger() {
    static QuietLogger logger;
    return &logger;
}

// Takes leveldb's dump of a file and keeps only whether it reported a damaged record.
class CorruptionSink final : public leveldb::WritableFile {
public:
    leveldb::Status Append(const leveldb::Slice& data) override {
        corrupt_ = corrupt_ || data.starts_with("corruption: ");
        return leveldb::Status::OK();
    }
    leveldb::Status Close() override { return leveldb::Status::OK(); }
    leveldb::Status Flush() override { return leveldb::Status::OK(); }
    leveldb::Status Sync() override { return leveldb::Status::OK(); }
    [[nodiscard]] bool corrupt() const { return corrupt_; }

private:
    bool corrupt_ = false;
};

bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

std::unique_ptr<leveldb::DB> openLeveldb(const std::string& directory, std::string* error) {
    std::error_code ec;
    const fs::file_status status = fs::status(directory, ec);
    const bool fresh = !fs::exists(status) || (fs::is_directory(status) && fs::is_empty(directory, ec));
    if (fs::exists(status) && !fs::is_directory(status)) {
        fail(error, directory + " is not a directory");
        return nullptr;
    }
    if (fresh && !createPrivateDirectories(directory, error))
        return nullptr;
    if (!fresh && !fs::is_regular_file(fs::path(directory) / "CURRENT", ec)) {
        fail(error, directory + " holds no database (CURRENT is missing)");
        return nullptr;
    }
    leveldb::Options options;
    options.create_if_missing = fresh;
    options.error_if_exists = fresh;
    options.paranoid_checks = true;
    options.info_log = quietLogger();
    // Reads of absent keys (a word not yet stored, a marker not yet written) skip the tables.
    static const leveldb::FilterPolicy* const bloom = leveldb::NewBloomFilterPolicy(10);
    options.filter_policy = bloom;
    // A game's results write tens of megabytes: a larger memtable means fewer, larger level-0
    // files, so compaction keeps up and writes are not slowed down.
    options.write_buffer_size = size_t(32) << 20;
    leveldb::DB* raw = nullptr;
    const leveldb::Status s = leveldb::DB::Open(options, directory, &raw);
    if (!s.ok()) {
        fail(error, directory + ": " + s.ToString());
        return nullptr;
    }
    return std::unique_ptr<leveldb::DB>(raw);
}

std::string damagedLeveldbFile(const std::string& directory) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".log") && !name.starts_with("MANIFEST-"))
            continue;
        CorruptionSink sink;
        const leveldb::Status s = leveldb::DumpFile(leveldb::Env::Default(), entry.path().string(), &sink);
        if (!s.ok())
            return name + ": " + s.ToString();
        if (sink.corrupt())
            return name + " holds damaged records";
    }
    return {};
}

std::optional<size_t> repairLeveldb(const std::string& directory, std::string* error) {
    std::error_code ec;
    leveldb::Options options;
    options.info_log = quietLogger();
    if (fs::is_directory(directory, ec) && !fs::is_empty(directory, ec)) {
        const leveldb::Status s = leveldb::RepairDB(directory, options);
        if (!s.ok()) {
            fail(error, directory + ": " + s.ToString());
            return std::nullopt;
        }
    }
    auto db = openLeveldb(directory, error);
    if (!db)
        return std::nullopt;
    // Index entries may have survived where their documents did not, or the other way round: the
    // store builds its indexes again when it next opens the database.
    (void)db->Delete(leveldb::WriteOptions(), std::string(storeindex::kIndexedMarker));
    size_t records = 0;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next())
        ++records;
    if (!it->status().ok()) {
        fail(error, directory + ": " + it->status().ToString());
        return std::nullopt;
    }
    return records;
}

} // namespace backend
