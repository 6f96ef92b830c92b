/*
 * Counts the threads the host can ever run. A table gives each named thread a count as a function
 * of the core count, its job and what it waits on. threadBudget sums the counts, liveThreads reads
 * the process's current count from Linux's /proc, and threadBudgetLine puts both into one log line
 * with each row's count.
 */
#include "net/server/ThreadBudget.h"

#include "net/server/ReadQueue.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace net {

namespace {

// hardware_concurrency may report 0 when the count is unknown, so the result is at least 1.
int cores() {
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Count for rows that run one thread on any machine.
int one(int /*cores*/) {
    return 1;
}

} // namespace

// A quarter of the cores, at least 1 and at most 4: 2 cores give 1, 8 give 2, 32 give 4.
int hashingThreads(int cores) {
    return std::clamp(cores / 4, 1, 4);
}

int hashingThreads() {
    return hashingThreads(cores());
}

// Built once on the first call and returned by reference, so threadBudgetLine can compare row
// addresses. Names are as the system reports them, cut at 15 characters, as in "default-executo".
// The lx-parallel row gives 0 on one core and 3 on four or more.
const std::vector<HostThread>& hostThreads() {
    static const std::vector<HostThread> table = {
        {"lexaro-host", "1", one, "starts and stops the host, then waits for a stop signal", "the signal"},
        {"lx-schedule", "1", one, "starts each game on time and writes each finished game's results",
         "the clock, the store"},
        {"lx-words", "1", one,
         "judges the queued words and joins and stages them into the next group while one syncs; "
         "commits and answers a group of one or two itself when no other call waits",
         "its queue, the store"},
        {"lx-words-sync", "1", one,
         "commits each group of words and joins in one synced write, then answers its calls",
         "its queue, the disk"},
        {"lx-parallel", "one a core, 1 to 4, less the caller", [](int c) { return std::clamp(c, 1, 4) - 1; },
         "helps with large batches: a game's results, a large commit's encoding", "its queue"},
        {"leveldb", "1", one, "compacts the databases (named as the thread that first needed it)",
         "the disk"},
        {"lx-queue", "4", [](int) { return kAsyncQueues; },
         "takes function calls and Listen streams off gRPC's completion queues and writes the streams' "
         "results",
         "its completion queue"},
        {"lx-finish", "1", one,
         "sends the replies of function calls answered many in a row (a group of words)",
         "its queue, the network"},
        {"lx-register", "1", one, "adds and removes listeners, by turns among addresses and streams",
         "its queue, the store"},
        {"lx-listen-send", "1", one, "turns listener changes into messages and hands them to the streams",
         "its queue"},
        {"lx-listen-pace", "1", one,
         "queues again the changes of targets that many clients share, held back until their time",
         "its timer"},
        {"lx-give-back", "1", one, "gives memory back to the system after streams end, once in two seconds",
         "its queue"},
        {"lx-hash", "one a four cores, 1 to 4", [](int c) { return hashingThreads(c); },
         "hashes passwords (128 MiB a hash), addresses by turns", "its queue"},
        {"lx-accounts", "1", one,
         "makes the accounts' writes and runs the account calls that make them, one at a time",
         "its queue, the disk"},
        {"lx-activity", "1", one, "writes the activity line once a minute", "its timer"},
        {"lx-read", "2", [](int) { return kReadThreads; },
         "reads the store for one-shot document reads and queries, and answers them", "its queue, the store"},
        {"lx-mail", "1, with a mail command", one, "hands the outgoing mails to the mail command",
         "the clock, the command (two minutes at most)"},
        {"grpcpp_sync_ser", "4", [](int) { return kAdminThreads; }, "serves the admin socket (backups)",
         "the admin socket"},
        {"event_engine", "two a core", [](int c) { return 2 * c; },
         "gRPC's network threads; one a core, more while all are busy", "the network"},
        {"nexting_thread", "half a core", [](int c) { return std::max(1, c / 2); },
         "gRPC's callback pollers: run the accounts, handshake and one-shot read handlers", "the network"},
        {"default-executo", "two a core", [](int c) { return 2 * c; }, "gRPC's executor", "its queue"},
        {"resolver-execut", "1", one, "gRPC's name resolver", "its queue"},
        {"timer_manager", "1", one, "gRPC's timers", "the clock"},
        {"grpc_global_tim", "1", one, "gRPC's timer wheel", "the clock"},
    };
    return table;
}

// Sums every row's count at the same core count, so the budget depends only on the cores.
int threadBudget(int cores) {
    int sum = 0;
    for (const HostThread& t : hostThreads())
        sum += t.count(cores);
    return sum;
}

int threadBudget() {
    return threadBudget(cores());
}

// Reads the "Threads:" line of /proc/self/status, and atoi skips the spaces after its eight
// characters. It returns 0 when the file cannot be read or has no such line, as off Linux.
int liveThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    return 0;
}

std::string threadBudgetLine() {
    std::string line = "threads: at most " + std::to_string(threadBudget()) + " on " +
                       std::to_string(cores()) + " cores whatever the number of clients (";
    for (const HostThread& t : hostThreads()) {
        // The first row is found by address, since the table is one static vector, so only later
        // rows get a leading comma.
        if (&t != &hostThreads().front())
            line += ", ";
        line += std::to_string(t.count(cores())) + " " + std::string(t.name);
    }
    return line + "; no call holds one while it waits), " + std::to_string(liveThreads()) + " now";
}

} // namespace net
