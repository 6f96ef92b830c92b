#pragma once
// The host's data directory: store/ (documents), auth/ (accounts) and outbox/ (mails). One copy of
// the host at a time may use it. A directory holding neither database is new; one that holds only
// one of them, a database that fails its checks or whose files changed while no host had it open is
// damaged and is refused as it stands, never replaced: repairDataDirectory keeps a copy of the
// damaged files first.

#include <memory>
#include <optional>
#include <string>

namespace backend {

// Left in a backup's directory until the backup is complete: a start refuses a directory holding it.
inline constexpr const char* kUnfinishedBackupMarker = "lexaro-backup-unfinished";

struct DataDirectoryOptions {
    // What the refusal of damaged data tells the operator to run.
    std::string repairCommand = "lexaro --repair-store";
    // The option that accepts a database whose record of acknowledged writes is gone; empty: only
    // the repair is offered.
    std::string acceptOption;
    // Chosen by the operator: such a database is opened as it stands, and counted from there.
    bool acceptMissingSynced = false;
    // The backup writer's own, which carries the marker while it writes.
    bool unfinishedBackup = false;
};

class DataDirectory {
public:
    // Takes the directory for this process and checks it; nullptr with a one-line *error naming the
    // directory and the reason (another copy running, damaged data, an unfinished backup, a path
    // that cannot be created). Makes store/, auth/ and outbox/ owner-only, and the directory itself
    // when it is created here. A refusal changes nothing on disk.
    [[nodiscard]] static std::unique_ptr<DataDirectory> open(const std::string& path, std::string* error,
                                                             const DataDirectoryOptions& options = {});
    // Writes each database's closing record once both were opened (see markOpened); releases the directory.
    ~DataDirectory();
    DataDirectory(const DataDirectory&) = delete;
    DataDirectory& operator=(const DataDirectory&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string storePath() const { return path_ + "/store"; }
    [[nodiscard]] std::string authPath() const { return path_ + "/auth"; }
    [[nodiscard]] std::string outboxPath() const { return path_ + "/outbox"; }

    // Both databases are open: their closing records are spent, and the destructor, which must run
    // after both are closed, writes new ones.
    void markOpened();
    // The one-line refusal for a database that failed to open.
    [[nodiscard]] std::string damaged(const std::string& reason) const;

private:
    DataDirectory(std::string path, int lockFd, std::string repairCommand)
        : path_(std::move(path)), repairCommand_(std::move(repairCommand)), lockFd_(lockFd) {}

    std::string path_;
    std::string repairCommand_;
    int lockFd_ = -1;
    bool opened_ = false;
};

// Keeps a copy of store/ and auth/ in a new damaged-<time>/ folder of the data directory, then
// rebuilds what can be read of each (creating a missing one). Returns the lines that say what was
// kept and what was recovered; nullopt with *error when the directory cannot be taken or repaired.
[[nodiscard]] std::optional<std::string> repairDataDirectory(const std::string& path, std::string* error);

} // namespace backend
