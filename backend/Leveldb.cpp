#include "backend/Leveldb.h"

#include <filesystem>

namespace backend {

std::unique_ptr<leveldb::DB> openLeveldb(const std::string& directory, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        if (error)
            *error = "cannot create " + directory + ": " + ec.message();
        return nullptr;
    }
    leveldb::Options options;
    options.create_if_missing = true;
    leveldb::DB* raw = nullptr;
    leveldb::Status s = leveldb::DB::Open(options, directory, &raw);
    if (!s.ok()) {
        if (error)
            *error = s.ToString();
        return nullptr;
    }
    return std::unique_ptr<leveldb::DB>(raw);
}

} // namespace backend
