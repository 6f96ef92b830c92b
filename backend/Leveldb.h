#pragma once
// Opening the leveldb databases under the data directory.

#include <leveldb/db.h>

#include <memory>
#include <string>

namespace backend {

// Opens (creating it and its parents when needed) the database in `directory`; nullptr with *error on failure.
[[nodiscard]] std::unique_ptr<leveldb::DB> openLeveldb(const std::string& directory, std::string* error);

} // namespace backend
