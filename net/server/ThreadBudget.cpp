#include "net/server/ThreadBudget.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace net {

int liveThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

int hashingThreads() {
    return std::clamp(int(std::thread::hardware_concurrency() / 4), 1, 4);
}

std::string threadBudgetLine() {
    return "threads: at most " + std::to_string(kThreadBudget) +
           " whatever the number of clients (gRPC's pools for " +
           std::to_string(std::thread::hardware_concurrency()) + " cores, " +
           std::to_string(hashingThreads()) +
           " hashing passwords, 1 sending listener results, 1 adding listeners, " +
           std::to_string(kAsyncQueues) +
           " taking function calls and listener streams, 1 finishing calls; no call holds one while it "
           "waits), " +
           std::to_string(liveThreads()) + " now";
}

} // namespace net
