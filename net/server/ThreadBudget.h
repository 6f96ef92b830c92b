#pragma once
// How many threads the network host may run, whatever the number of its clients, and how many it
// runs now.

#include <string>

namespace net {

// No thread waits for a call or a client, so the count follows the machine, not the players:
// gRPC's own pools are sized by the cores (34 on 8: executors two a core, the event engine one a
// core, callback pollers half a core, timers, the resolver); the host adds its main thread, the
// game's schedule, the listener sender and registrar, the async queues, the function calls' finisher,
// password hashing (hashingThreads), giving memory back, the mail relay, the activity report, leveldb's
// compaction, the results writer's helpers and the admin socket's few.
inline constexpr int kThreadBudget = 64;
// The async queues that function calls and listener streams arrive on (AsyncQueues.h), a thread
// each: two fell behind at 5,000 clients, eight slowed the joins at 1,000.
inline constexpr int kAsyncQueues = 4;
// Threads hashing passwords, at 128 MiB a hash: one a four cores, from one to four, so that sign-ins
// are served side by side where the cores allow and the hashes' memory stays within half a GiB.
[[nodiscard]] int hashingThreads();
// The admin socket's calls, from its owner alone: a few threads serve them.
inline constexpr int kAdminThreads = 4;

// The threads of this process now; 0 when the system does not say.
[[nodiscard]] int liveThreads();

// The line the host logs at start: the budget, its reason and the threads running.
[[nodiscard]] std::string threadBudgetLine();

} // namespace net
