#pragma once
// Copies of a host's data while it runs: both databases read as they stood at one moment, and
// written as a new data directory that a host starts on as it would on the original.

#include "backend/store/Snapshot.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace backend {

class DataDirectory;

enum class BackupPart { Store, Auth };

// The documents and the accounts at one moment at which no account is without its player document
// and no player document without its account.
struct HostSnapshot {
    std::unique_ptr<DatabaseSnapshot> store;
    std::unique_ptr<DatabaseSnapshot> accounts;
};

using BackupRecord = std::function<bool(BackupPart part, std::string_view key, std::string_view value)>;

// Every record of the snapshot, the store's first; false with *error when a read fails or `each`
// returns false.
[[nodiscard]] bool forEachRecord(const HostSnapshot& snapshot, const BackupRecord& each, std::string* error);

// Whether `target` lies outside the data directory `dataDir` (a copy inside would be copied, or
// taken for its data); false with a one-line *error when it does not.
[[nodiscard]] bool backupTargetOutside(const std::string& dataDir, const std::string& target,
                                       std::string* error);

// Writes a new data directory, record by record.
class BackupWriter {
public:
    // `directory` must be missing or empty (a backup never lands on other data); nullptr with a
    // one-line *error otherwise. The copy is written next to it, in <directory>.partial, which holds
    // a marker that a start refuses until the copy is complete and takes the directory's name.
    [[nodiscard]] static std::unique_ptr<BackupWriter> create(const std::string& directory,
                                                              std::string* error);
    // Without a finish, removes the partial copy.
    ~BackupWriter();

    [[nodiscard]] bool add(BackupPart part, std::string_view key, std::string_view value, std::string* error);
    // Writes what is left and closes both databases as a stopping host does; false with *error when
    // a write fails, and then the directory is no backup.
    [[nodiscard]] bool finish(std::string* error);
    [[nodiscard]] size_t records(BackupPart part) const;

private:
    struct Database;
    BackupWriter() = default;
    [[nodiscard]] bool flush(Database& db, std::string* error);

    std::string target_;
    std::string partial_;
    bool finished_ = false;
    std::unique_ptr<DataDirectory> directory_; // closed after the databases, so it records their files
    std::unique_ptr<Database> store_;
    std::unique_ptr<Database> auth_;
};

} // namespace backend
