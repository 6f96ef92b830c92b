#pragma once
// Every thread the network host runs, in one table: the thread budget, the start-up line and
// ARCHITECTURE.md's table come from it. No thread waits for a call or a client, so the counts
// follow the machine's cores, not the players.

#include <string>
#include <string_view>
#include <vector>

namespace net {

// The async queues that function calls and listener streams arrive on (AsyncQueues.h), a thread
// each: two fell behind at 5,000 clients, eight slowed the joins at 1,000.
inline constexpr int kAsyncQueues = 4;
// Threads hashing passwords, at 128 MiB a hash: one a four cores, from one to four, so that sign-ins
// are served side by side where the cores allow and the hashes' memory stays within half a GiB.
[[nodiscard]] int hashingThreads(int cores);
[[nodiscard]] int hashingThreads();
// The admin socket's calls, from its owner alone: a few threads serve them.
inline constexpr int kAdminThreads = 4;

struct HostThread {
    std::string_view name;      // as `top -H` and gdb show it; a pool's threads add -1, -2, ...
    std::string_view countRule; // how many, in words
    int (*count)(int cores);    // how many at most on a machine of `cores`
    std::string_view does;
    std::string_view waitsOn;
};

// The host's threads; names that do not start with "lx-" are the libraries' own.
[[nodiscard]] const std::vector<HostThread>& hostThreads();

// The most threads the host runs on a machine of `cores`, whatever the number of clients: the sum
// of the table's counts.
[[nodiscard]] int threadBudget(int cores);
[[nodiscard]] int threadBudget();

// The threads of this process now; 0 when the system does not say.
[[nodiscard]] int liveThreads();

// The line the host logs at start: the budget, each row's count on this machine, the threads running.
[[nodiscard]] std::string threadBudgetLine();

} // namespace net
