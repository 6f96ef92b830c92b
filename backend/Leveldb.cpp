#include "backend/Leveldb.h"

#include <leveldb/filter_policy.h>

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
    // Reads of absent keys (a word not yet stored, a marker not yet written) skip the tables.
    static const leveldb::FilterPolicy* const bloom = leveldb::NewBloomFilterPolicy(10);
    options.filter_policy = bloom;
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
