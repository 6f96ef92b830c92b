#include "backend/store/Leveldb.h"

#include "backend/base/FileModes.h"
#include "backend/base/Log.h"
#include "backend/store/StoreIndex.h"

#include <fcntl.h>
#include <leveldb/dumpfile.h>
#include <leveldb/filter_policy.h>
#include <leveldb/helpers/memenv.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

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

// Reads files from disk until they are written; everything written, renamed or removed happens in
// memory only, so a database opened on it leaves its directory as it was.
class OverlayEnv final : public leveldb::EnvWrapper {
public:
    OverlayEnv()
        : EnvWrapper(leveldb::Env::Default()), memory_(leveldb::NewMemEnv(leveldb::Env::Default())) {}

    leveldb::Status NewSequentialFile(const std::string& f, leveldb::SequentialFile** r) override {
        if (inMemory(f))
            return memory_->NewSequentialFile(f, r);
        return hidden(f) ? notFound(f) : target()->NewSequentialFile(f, r);
    }
    leveldb::Status NewRandomAccessFile(const std::string& f, leveldb::RandomAccessFile** r) override {
        if (inMemory(f))
            return memory_->NewRandomAccessFile(f, r);
        return hidden(f) ? notFound(f) : target()->NewRandomAccessFile(f, r);
    }
    leveldb::Status NewWritableFile(const std::string& f, leveldb::WritableFile** r) override {
        unhide(f);
        return memory_->NewWritableFile(f, r);
    }
    leveldb::Status NewAppendableFile(const std::string& f, leveldb::WritableFile**) override {
        return leveldb::Status::NotSupported("appending in a dry run", f);
    }
    bool FileExists(const std::string& f) override {
        return inMemory(f) || (!hidden(f) && target()->FileExists(f));
    }
    leveldb::Status GetChildren(const std::string& dir, std::vector<std::string>* r) override {
        std::vector<std::string> disk;
        std::vector<std::string> mem;
        leveldb::Status s = target()->GetChildren(dir, &disk);
        (void)memory_->GetChildren(dir, &mem);
        std::set<std::string> all(mem.begin(), mem.end());
        std::string path = dir + "/";
        for (std::string& name : disk) {
            path.resize(dir.size() + 1);
            if (!hidden(path.append(name)))
                all.insert(std::move(name));
        }
        r->assign(all.begin(), all.end());
        return s;
    }
    leveldb::Status RemoveFile(const std::string& f) override {
        if (inMemory(f))
            (void)memory_->RemoveFile(f);
        std::lock_guard lock(mutex_);
        hidden_.insert(f);
        return leveldb::Status::OK();
    }
    leveldb::Status CreateDir(const std::string&) override { return leveldb::Status::OK(); }
    leveldb::Status RemoveDir(const std::string&) override { return leveldb::Status::OK(); }
    leveldb::Status GetFileSize(const std::string& f, uint64_t* size) override {
        if (inMemory(f))
            return memory_->GetFileSize(f, size);
        return hidden(f) ? notFound(f) : target()->GetFileSize(f, size);
    }
    leveldb::Status RenameFile(const std::string& from, const std::string& to) override {
        if (!inMemory(from))
            return leveldb::Status::NotSupported("renaming a file on disk in a dry run", from);
        unhide(to);
        return memory_->RenameFile(from, to);
    }
    leveldb::Status LockFile(const std::string& f, leveldb::FileLock** lock) override {
        return memory_->LockFile(f, lock);
    }
    leveldb::Status UnlockFile(leveldb::FileLock* lock) override { return memory_->UnlockFile(lock); }
    leveldb::Status NewLogger(const std::string&, leveldb::Logger**) override {
        return leveldb::Status::NotSupported("a log in a dry run");
    }

private:
    bool inMemory(const std::string& f) { return memory_->FileExists(f); }
    bool hidden(const std::string& f) {
        std::lock_guard lock(mutex_);
        return hidden_.count(f) > 0;
    }
    void unhide(const std::string& f) {
        std::lock_guard lock(mutex_);
        hidden_.erase(f);
    }
    static leveldb::Status notFound(const std::string& f) { return leveldb::Status::NotFound(f); }

    std::unique_ptr<leveldb::Env> memory_;
    std::mutex mutex_;
    std::set<std::string> hidden_; // files on disk that count as removed
};

leveldb::Status fileError(const std::string& name, const char* what) {
    return leveldb::Status::IOError(name, std::string(what) + ": " + std::strerror(errno));
}

// A log written into room filled with zeros ahead of it: a synced write that does not grow the file
// leaves no size or allocation to put on disk beside its data, so its sync writes the data alone.
// leveldb reads zeros where a record's header would be as the end of the records there (leveldb's
// own preallocating writers leave them), and a closed log is cut back to its last record.
class PreallocatedLog final : public leveldb::WritableFile {
public:
    PreallocatedLog(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~PreallocatedLog() override {
        if (fd_ >= 0)
            (void)Close();
    }
    PreallocatedLog(const PreallocatedLog&) = delete;
    PreallocatedLog& operator=(const PreallocatedLog&) = delete;

    leveldb::Status Append(const leveldb::Slice& data) override {
        pending_.append(data.data(), data.size());
        return pending_.size() >= kPendingBound ? Flush() : leveldb::Status::OK();
    }
    leveldb::Status Flush() override {
        if (pending_.empty())
            return leveldb::Status::OK();
        if (leveldb::Status s = reserve(written_ + pending_.size()); !s.ok())
            return s;
        if (!writeAt(pending_.data(), pending_.size(), written_))
            return fileError(name_, "write");
        written_ += pending_.size();
        pending_.clear();
        return leveldb::Status::OK();
    }
    leveldb::Status Sync() override {
        if (leveldb::Status s = Flush(); !s.ok())
            return s;
        return ::fdatasync(fd_) == 0 ? leveldb::Status::OK() : fileError(name_, "sync");
    }
    leveldb::Status Close() override {
        leveldb::Status s = Flush();
        if (s.ok() && ::ftruncate(fd_, off_t(written_)) != 0)
            s = fileError(name_, "cut back");
        if (::close(fd_) != 0 && s.ok())
            s = fileError(name_, "close");
        fd_ = -1;
        return s;
    }

private:
    static constexpr size_t kPendingBound = 64 << 10;
    static constexpr uint64_t kRoom = 1 << 20; // zeros written ahead at a time

    bool writeAt(const char* data, size_t size, uint64_t offset) const {
        while (size > 0) {
            const ssize_t n = ::pwrite(fd_, data, size, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
            offset += uint64_t(n);
        }
        return true;
    }
    // Zeros up to at least `end`; the next sync puts them on disk with the file's new size.
    leveldb::Status reserve(uint64_t end) {
        static const std::string zeros(kRoom, '\0');
        while (room_ < end) {
            if (!writeAt(zeros.data(), zeros.size(), room_))
                return fileError(name_, "make room in");
            room_ += kRoom;
        }
        return leveldb::Status::OK();
    }

    std::string name_;
    int fd_;
    std::string pending_;
    uint64_t written_ = 0; // bytes of records in the file
    uint64_t room_ = 0;    // bytes of the file, records and zeros
};

// The machine's file system, with leveldb's logs written into room made ahead of them.
class PreallocatingEnv final : public leveldb::EnvWrapper {
public:
    PreallocatingEnv() : EnvWrapper(leveldb::Env::Default()) {}

    leveldb::Status NewWritableFile(const std::string& f, leveldb::WritableFile** r) override {
        if (!f.ends_with(".log"))
            return target()->NewWritableFile(f, r);
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            *r = nullptr;
            return fileError(f, "create");
        }
        *r = new PreallocatedLog(f, fd);
        return leveldb::Status::OK();
    }
};

leveldb::Options databaseOptions(const LeveldbOptions& chosen = {}) {
    leveldb::Options options;
    static PreallocatingEnv preallocating;
    options.env = chosen.env ? chosen.env : &preallocating;
    options.paranoid_checks = true;
    options.info_log = quietLogger();
    // Reads of absent keys (a word not yet stored, a marker not yet written) skip the tables.
    static const leveldb::FilterPolicy* const bloom = leveldb::NewBloomFilterPolicy(10);
    options.filter_policy = bloom;
    // A game's results write tens of megabytes: a larger memtable means fewer, larger level-0
    // files, so compaction keeps up and writes are not slowed down.
    options.write_buffer_size = chosen.writeBufferSize ? chosen.writeBufferSize : size_t(32) << 20;
    return options;
}

std::string acknowledgedPath(const std::string& directory) {
    return (fs::path(directory) / kAcknowledgedFile).string();
}

bool syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Wide enough for any count, so that each record overwrites the last in place.
constexpr size_t kCountWidth = 20;

} // namespace

leveldb::ReadOptions verifiedRead() {
    leveldb::ReadOptions options;
    options.verify_checksums = true;
    return options;
}

std::optional<DryRunLeveldb> openLeveldbDryRun(const std::string& directory, std::string* error) {
    DryRunLeveldb dry;
    dry.env = std::make_unique<OverlayEnv>();
    leveldb::Options options = databaseOptions();
    options.env = dry.env.get();
    leveldb::DB* raw = nullptr;
    const leveldb::Status s = leveldb::DB::Open(options, directory, &raw);
    if (!s.ok()) {
        fail(error, s.ToString());
        return std::nullopt;
    }
    dry.db.reset(raw);
    return dry;
}

std::string unreadableLeveldbRecord(leveldb::DB& db, const RecordCheck& check) {
    leveldb::ReadOptions options = verifiedRead();
    options.fill_cache = false;
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator(options));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        if (std::string why = check(std::string_view(it->key().data(), it->key().size()),
                                    std::string_view(it->value().data(), it->value().size()));
            !why.empty())
            return why;
    }
    return it->status().ok() ? std::string() : "cannot be read whole: " + it->status().ToString();
}

std::optional<uint64_t> syncedCount(leveldb::DB& db, std::string* error) {
    std::string bytes;
    const leveldb::Status s =
        db.Get(verifiedRead(), leveldb::Slice(kSyncedCountKey.data(), kSyncedCountKey.size()), &bytes);
    if (s.IsNotFound())
        return 0;
    uint64_t count = 0;
    if (s.ok() && std::from_chars(bytes.data(), bytes.data() + bytes.size(), count).ec == std::errc())
        return count;
    fail(error, s.ok() ? "its count of synced writes is unreadable" : s.ToString());
    return std::nullopt;
}

std::optional<uint64_t> acknowledgedCount(const std::string& directory, std::string* error) {
    std::ifstream in(acknowledgedPath(directory));
    if (!in)
        return 0;
    std::string text;
    std::getline(in, text);
    uint64_t count = 0;
    if (text.empty()) // kept open, nothing acknowledged yet
        return 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (ec != std::errc() || end != text.data() + text.size()) {
        fail(error, std::string(kAcknowledgedFile) + " is unreadable");
        return std::nullopt;
    }
    return count;
}

bool acknowledgedCountKept(const std::string& directory) {
    std::error_code ec;
    return fs::file_size(acknowledgedPath(directory), ec) > 0 && !ec;
}

SyncedWrites::~SyncedWrites() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string WriteHalt::reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void WriteHalt::halt(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        if (!reason_.empty())
            return;
        reason_ = line;
    }
    if (onHalt_)
        return onHalt_(line);
    Log().warning(LogTopic::Store, line + "; stopping");
    std::_Exit(EXIT_FAILURE);
}

bool SyncedWrites::open(leveldb::DB* db, const std::string& directory, std::string* error,
                        std::shared_ptr<WriteHalt> halt) {
    const auto count = syncedCount(*db, error);
    if (!count)
        return false;
    db_ = db;
    directory_ = directory;
    count_ = *count;
    halt_ = halt ? std::move(halt) : std::make_shared<WriteHalt>();
    fd_ = ::open(acknowledgedPath(directory).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The file and its name reach the disk before any write is acknowledged: after a power cut, a
    // store with data and no such file is refused as one that lost its writes.
    if (fd_ < 0 || !record(count_) || ::fsync(fd_) != 0 || !syncDirectory(directory))
        return fail(error, "cannot write " + acknowledgedPath(directory) + ": " + std::strerror(errno));
    return true;
}

bool SyncedWrites::record(uint64_t count) const {
    const std::string digits = std::to_string(count);
    std::string line(kCountWidth - digits.size(), '0');
    line += digits + "\n";
    return ::pwrite(fd_, line.data(), line.size(), 0) == ssize_t(line.size());
}

leveldb::Status SyncedWrites::write(leveldb::WriteBatch& batch) {
    std::lock_guard lock(mutex_);
    if (std::string halted = halt_->reason(); !halted.empty())
        return leveldb::Status::IOError("writing stopped", halted);
    const std::string next = std::to_string(count_ + 1);
    batch.Put(leveldb::Slice(kSyncedCountKey.data(), kSyncedCountKey.size()), next);
    leveldb::WriteOptions options;
    options.sync = true;
    leveldb::Status s = db_->Write(options, &batch);
    if (!s.ok()) {
        // leveldb's text names the log or table that failed.
        halt_->halt("the database in " + directory_ + " stopped writing: " + s.ToString());
        return s;
    }
    ++count_;
    // Only what the database holds is recorded, so the record is never ahead of it. The write is on
    // disk whatever happens to the record: it is answered as saved, and the writes after it are not.
    if (!record(count_))
        halt_->halt("the database in " + directory_ + " stopped writing: cannot write " +
                    acknowledgedPath(directory_) + ": " + std::strerror(errno));
    return s;
}

std::unique_ptr<leveldb::DB> openLeveldb(const std::string& directory, std::string* error,
                                         const LeveldbOptions& chosen) {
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
    leveldb::Options options = databaseOptions(chosen);
    options.create_if_missing = fresh;
    options.error_if_exists = fresh;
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

std::optional<RepairCount> repairLeveldb(const std::string& directory, const RecordCheck& check,
                                         std::string* error) {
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
    RepairCount count;
    leveldb::WriteBatch drop;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(verifiedRead()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        const std::string_view key(it->key().data(), it->key().size());
        if (key == kSyncedCountKey) {
            drop.Delete(it->key()); // counted again from the repaired database
            continue;
        }
        if (check(key, std::string_view(it->value().data(), it->value().size())).empty()) {
            ++count.kept;
        } else {
            drop.Delete(it->key());
            ++count.dropped;
        }
    }
    leveldb::Status s = it->status();
    it.reset();
    if (s.ok()) {
        leveldb::WriteOptions synced;
        synced.sync = true;
        s = db->Write(synced, &drop);
    }
    if (!s.ok()) {
        fail(error, directory + ": " + s.ToString());
        return std::nullopt;
    }
    fs::remove(acknowledgedPath(directory), ec);
    return count;
}

} // namespace backend
