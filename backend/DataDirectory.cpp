#include "backend/DataDirectory.h"

#include "backend/accounts/Accounts.h"
#include "backend/base/FileModes.h"
#include "backend/base/Log.h"
#include "backend/base/Times.h"
#include "backend/store/Leveldb.h"
#include "backend/store/Store.h"
#include "backend/store/StoreIndex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabases[] = {"store", "auth"};
// Written into a database's folder when the host closes it: every file and its size. A file that
// differs at the next open was changed by something else, which leveldb's own checks can miss (a
// shortened log reads as a clean end).
constexpr const char* kClosingRecord = "lexaro-closed";

bool ignoredByClosingRecord(const std::string& name) {
    return name == "LOCK" || name == "LOG" || name == "LOG.old" || name == kClosingRecord ||
           name == kAcknowledgedFile;
}

// What a repair keeps of each database: records that decode.
RecordCheck repairCheck(const std::string& database) {
    return database == "auth" ? RecordCheck(unreadableAccountRecord) : RecordCheck(unreadableStoreRecord);
}

// What a start reads: every checksum of both; account records are decoded too, as players are paired
// with them. Documents are decoded when read, which fails the read: at start that would cost several
// times the checksums on a large store.
RecordCheck startCheck(const std::string& database) {
    return database == "auth" ? RecordCheck(unreadableAccountRecord)
                              : RecordCheck([](std::string_view, std::string_view) { return std::string(); });
}

// Opens the database without writing to it and reads all of it: empty when every record reads back
// whole and usable and the database holds every write Lexaro acknowledged, else why not. Without
// the record of acknowledged writes beside a database that made some, nothing could tell whether
// writes were lost: *unrecorded is set and that is refused too, unless `acceptUnrecorded`.
std::string unusable(const fs::path& db, const std::string& name, bool acceptUnrecorded, bool* unrecorded) {
    std::string why;
    auto dry = openLeveldbDryRun(db.string(), &why);
    if (!dry)
        return why;
    if (why = unreadableLeveldbRecord(*dry->db, startCheck(name)); !why.empty())
        return why;
    const auto held = syncedCount(*dry->db, &why);
    const auto acknowledged = held ? acknowledgedCount(db.string(), &why) : std::nullopt;
    if (!acknowledged)
        return why;
    if (*held > 0 && !acknowledgedCountKept(db.string()) && !acceptUnrecorded) {
        *unrecorded = true;
        return std::string(kAcknowledgedFile) + " is missing while the database holds " +
               std::to_string(*held) + " synced writes, so lost writes cannot be told";
    }
    if (*held < *acknowledged)
        return "acknowledged writes " + std::to_string(*held + 1) + " to " + std::to_string(*acknowledged) +
               " are missing (it holds " + std::to_string(*held) + " of " + std::to_string(*acknowledged) +
               ")";
    return {};
}

std::string fileSizes(const fs::path& database) {
    std::map<std::string, uintmax_t> sizes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(database, ec)) {
        const std::string name = entry.path().filename().string();
        if (!ignoredByClosingRecord(name) && entry.is_regular_file(ec))
            sizes[name] = entry.file_size(ec);
    }
    std::ostringstream out;
    for (const auto& [name, size] : sizes)
        out << size << ' ' << name << '\n';
    return out.str();
}

// Empty when the files are as the closing record lists them (or there is none), else why not.
std::string closingRecordMismatch(const fs::path& database, const std::string& label) {
    std::ifstream in(database / kClosingRecord);
    if (!in)
        return {};
    uintmax_t size = 0;
    std::string name;
    std::error_code ec;
    while (in >> size >> name) {
        const fs::path file = database / name;
        std::string where = label;
        where.append("/").append(name);
        if (!fs::is_regular_file(file, ec))
            return where.append(" is missing");
        const uintmax_t now = fs::file_size(file, ec);
        if (now != size)
            return where.append(" holds ")
                .append(std::to_string(now))
                .append(" bytes, ")
                .append(std::to_string(size))
                .append(" when Lexaro closed it");
    }
    return {};
}

// Empty when the directory holds neither database or both in a state that may be opened.
std::string damage(const fs::path& dir, bool acceptUnrecorded, bool* fresh, bool* unrecorded) {
    std::error_code ec;
    int present = 0;
    for (const char* name : kDatabases)
        present += fs::exists(fs::symlink_status(dir / name, ec)) ? 1 : 0;
    *fresh = present == 0;
    if (*fresh)
        return {};
    for (const char* name : kDatabases) {
        const fs::path db = dir / name;
        const fs::file_status s = fs::symlink_status(db, ec);
        if (!fs::exists(s))
            return std::string(name) + "/ is missing while " +
                   (std::string(name) == "store" ? "auth/" : "store/") + " exists";
        if (!fs::is_directory(s))
            return std::string(name) + " is not a directory";
        if (!fs::is_regular_file(db / "CURRENT", ec))
            return std::string(name) + "/CURRENT is missing";
        if (std::string why = closingRecordMismatch(db, name); !why.empty())
            return why;
        if (std::string why = damagedLeveldbFile(db.string()); !why.empty())
            return std::string(name) + "/" + why;
    }
    // Both are read before either is opened for writing, so a refusal leaves every file as it was.
    for (const char* name : kDatabases) {
        if (std::string why = unusable(dir / name, name, acceptUnrecorded, unrecorded); !why.empty())
            return std::string(name) + (*unrecorded ? "/" : "/ ") + why;
    }
    return {};
}

// Player documents whose account the repaired accounts database does not hold.
std::optional<size_t> playersWithoutAccount(const std::string& dir, std::string* error) {
    auto accounts = Accounts::open(dir + "/auth", ScryptCost{}, error);
    auto store = accounts ? Store::open(dir + "/store", error) : nullptr;
    if (!store)
        return std::nullopt;
    Status status;
    const std::vector<Document> players = store->query(Query{"users", {}, {}, {}}, &status);
    if (!status.ok()) {
        *error = status.error;
        return std::nullopt;
    }
    return size_t(std::count_if(players.begin(), players.end(),
                                [&](const Document& player) { return !accounts->account(player.id); }));
}

int lockDirectory(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open the data directory " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        *error = why == EWOULDBLOCK ? "another copy of Lexaro is running on the data directory " + path
                                    : "cannot lock the data directory " + path + ": " + std::strerror(why);
        return -1;
    }
    return fd;
}

// The directory, created owner-only when missing, locked for this process: its descriptor, or -1.
int takeDirectory(const std::string& path, std::string* error) {
    return createPrivateDirectories(path, error) ? lockDirectory(path, error) : -1;
}

// The refusal of a directory that holds an unfinished backup's marker; empty when it holds none.
std::string unfinishedBackup(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(fs::path(path) / kUnfinishedBackupMarker, ec)))
        return {};
    return "the data directory " + path +
           " is an unfinished backup: its copy was stopped before it was complete; remove it and take the "
           "backup again";
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(path, ec);
    return (ec ? fs::path(path) : p).lexically_normal().string();
}

} // namespace

std::unique_ptr<DataDirectory> DataDirectory::open(const std::string& given, std::string* error,
                                                   const DataDirectoryOptions& options) {
    std::string failure;
    auto fail = [&](std::string why) -> std::unique_ptr<DataDirectory> {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    const std::string path = absolutePath(given);
    if (std::string refusal = options.unfinishedBackup ? std::string() : unfinishedBackup(path);
        !refusal.empty())
        return fail(refusal);
    const int fd = takeDirectory(path, &failure);
    if (fd < 0)
        return fail(failure);
    std::unique_ptr<DataDirectory> dir(new DataDirectory(path, fd, options.repairCommand));

    bool fresh = false;
    bool unrecorded = false;
    if (std::string why = damage(path, options.acceptMissingSynced, &fresh, &unrecorded); !why.empty()) {
        if (unrecorded && !options.acceptOption.empty())
            why += "; " + options.acceptOption + " starts on it as it stands";
        return fail(dir->damaged(why));
    }
    for (const std::string& sub : {dir->storePath(), dir->authPath(), dir->outboxPath()}) {
        if (!createPrivateDirectories(sub, &failure))
            return fail(failure);
        makePrivate(sub);
    }
    return dir;
}

DataDirectory::~DataDirectory() {
    if (opened_) {
        for (const char* name : kDatabases) {
            const fs::path db = fs::path(path_) / name;
            std::string error;
            if (!writePrivateFile((db / kClosingRecord).string(), fileSizes(db), &error))
                Log().warning(LogTopic::Store, error);
            makePrivate(db.string());
        }
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void DataDirectory::markOpened() {
    std::error_code ec;
    for (const char* name : kDatabases)
        fs::remove(fs::path(path_) / name / kClosingRecord, ec);
    opened_ = true;
}

std::string DataDirectory::damaged(const std::string& reason) const {
    return "the data directory " + path_ + " is damaged: " + reason + "; `" + repairCommand_ +
           "` keeps a copy of the damaged files and repairs them";
}

std::optional<std::string> repairDataDirectory(const std::string& given, std::string* error) {
    std::string failure;
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    const std::string path = absolutePath(given);
    if (std::string refusal = unfinishedBackup(path); !refusal.empty())
        return fail(refusal);
    const int fd = takeDirectory(path, &failure);
    if (fd < 0)
        return fail(failure);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{fd};
    std::error_code ec;
    // The repair rewrites the folder itself: a link would be replaced, and what it points to left.
    for (const char* name : kDatabases) {
        const fs::path db = fs::path(path) / name;
        if (fs::is_symlink(fs::symlink_status(db, ec)))
            return fail(db.string() + " is a symbolic link (to " + fs::read_symlink(db, ec).string() +
                        "); move the folder it points to in its place and repair again");
    }

    const CivilTime t = civilTime(std::chrono::system_clock::now());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    fs::path keep = fs::path(path) / (std::string("damaged-") + stamp);
    for (int n = 2; fs::exists(fs::symlink_status(keep, ec)); ++n)
        keep = fs::path(path) / (std::string("damaged-") + stamp + "-" + std::to_string(n));
    if (!createPrivateDirectories(keep.string(), &failure))
        return fail(failure);

    std::string report = "Kept a copy of the damaged files in " + keep.string() + "\n";
    for (const char* name : kDatabases) {
        const fs::path db = fs::path(path) / name;
        if (!fs::exists(fs::symlink_status(db, ec)))
            continue;
        fs::copy(db, keep / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec)
            return fail("cannot keep a copy of " + db.string() + ": " + ec.message());
    }
    makePrivate(keep.string());
    // The originals are rewritten next: the copy is on disk first.
    if (!syncTree(keep.string(), &failure))
        return fail(failure);
    for (const char* name : kDatabases) {
        const fs::path db = fs::path(path) / name;
        const fs::file_status s = fs::symlink_status(db, ec);
        if (fs::exists(s) && !fs::is_directory(s))
            fs::remove(db, ec); // its copy is kept
        fs::remove(db / kClosingRecord, ec);
        // The store's index entries are built again from its documents: only documents are counted.
        const bool store = std::string(name) == "store";
        size_t recovered = 0;
        const auto records = repairLeveldb(
            db.string(),
            [&, check = repairCheck(name)](std::string_view key, std::string_view value) {
                std::string why = check(key, value);
                recovered += why.empty() && (!store || storeindex::isDocumentKey(key)) ? 1 : 0;
                return why;
            },
            &failure);
        if (!records)
            return fail("cannot repair " + db.string() + ": " + failure);
        makePrivate(db.string());
        report += std::string(name) + "/: " + std::to_string(recovered) +
                  (store ? " documents recovered" : " records recovered");
        if (records->dropped > 0)
            report += ", " + std::to_string(records->dropped) +
                      " unreadable records dropped (they stay in the copy)";
        report += "\n";
    }
    const auto orphans = playersWithoutAccount(path, &failure);
    if (!orphans)
        return fail(failure);
    if (*orphans > 0)
        report += std::to_string(*orphans) + " players have no account; their documents are kept\n";
    return report;
}

} // namespace backend
