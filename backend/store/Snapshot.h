#pragma once
// One leveldb database read as it stood at one moment, for copies taken while the host runs.

#include <functional>
#include <string>
#include <string_view>

namespace leveldb {
class DB;
class Snapshot;
} // namespace leveldb

namespace backend {

// One database as it stood when this was made; reading it holds up no writer. The database must
// outlive it.
class DatabaseSnapshot {
public:
    explicit DatabaseSnapshot(leveldb::DB& db);
    ~DatabaseSnapshot();
    DatabaseSnapshot(const DatabaseSnapshot&) = delete;
    DatabaseSnapshot& operator=(const DatabaseSnapshot&) = delete;

    // Every record in key order, until `each` returns false; false with *error when a read fails.
    [[nodiscard]] bool forEach(const std::function<bool(std::string_view key, std::string_view value)>& each,
                               std::string* error) const;

private:
    leveldb::DB& db_;
    const leveldb::Snapshot* snapshot_;
};

} // namespace backend
