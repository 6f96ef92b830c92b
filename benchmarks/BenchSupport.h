#pragma once
// What the benchmarks share: a store in a temporary directory that is removed afterwards, and the
// process's memory as the system counts it.

#include "backend/store/Store.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace bench {

class TempDir {
public:
    explicit TempDir(const std::string& name) {
        path_ = std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Opens a store in `dir`; aborts the benchmark run when it cannot.
inline std::unique_ptr<backend::Store> openStore(const std::string& dir) {
    std::string error;
    auto store = backend::Store::open(dir, &error);
    if (!store) {
        std::fprintf(stderr, "cannot open a store in %s: %s\n", dir.c_str(), error.c_str());
        std::abort();
    }
    return store;
}

// A number field of a /proc status file ("VmRSS:", "Threads:"); 0 when it is not there.
inline long statusField(const std::string& statusPath, const char* field) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

inline double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace bench
