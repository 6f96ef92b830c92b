#pragma once
// Opening the leveldb databases under the data directory.

#include <leveldb/db.h>

#include <memory>
#include <optional>
#include <string>

namespace backend {

// Opens the database in `directory`: a missing or empty directory gets a new database (parents
// created owner-only); any other directory must hold one that passes leveldb's full checks, and is
// never replaced. nullptr with a one-line *error on failure.
[[nodiscard]] std::unique_ptr<leveldb::DB> openLeveldb(const std::string& directory, std::string* error);

// Reads every log and manifest of the database in `directory` without opening it (so nothing is
// written); empty when each record reads back intact, otherwise which file is damaged.
[[nodiscard]] std::string damagedLeveldbFile(const std::string& directory);

// Rebuilds what can be read of a damaged database in `directory` (a missing one is created) and
// returns the number of records it then holds; nullopt with *error when even that fails.
[[nodiscard]] std::optional<size_t> repairLeveldb(const std::string& directory, std::string* error);

} // namespace backend
