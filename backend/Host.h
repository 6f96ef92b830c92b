#pragma once
// The local game host: owns the data directory, the document store, the account store and the
// callable functions; schedules a game every 120 s on its own thread and writes each game's
// results 87 s after its start. Written so that a network server could host it unchanged.

#include "backend/Backup.h"
#include "backend/DataDirectory.h"
#include "backend/accounts/Accounts.h"
#include "backend/base/Clock.h"
#include "backend/base/Log.h"
#include "backend/functions/Functions.h"
#include "backend/store/Leveldb.h"
#include "backend/store/Store.h"

#include <functional>
#include <memory>
#include <string>

namespace backend {

struct HostOptions {
    std::string dataDir;            // empty: everything in memory (tests)
    std::string wordListPath;       // lower-case a-z words, one per line; others are skipped
    std::string wordNetDir;         // WordNet database directory, for definitions
    DataDirectoryOptions directory; // how damaged data is refused, and what the operator accepted
    ScryptCost scrypt;
    int sessionIdleDays = kDefaultSessionIdleDays; // a session unused this long has ended
    bool schedule = true; // run the game schedule (tests of single handlers turn it off)
    uint64_t seed = 0;    // boards and random usernames; 0 draws one from the system
    LogSink log;          // where the host's lines go; empty: standard error
    // How both databases are opened. A write that cannot be put on disk stops the host: both
    // databases refuse every later write, and without a halt of the caller's own (tests pass one)
    // the host's log gets one line naming the file and the error and the process ends at once.
    LeveldbOptions storage;
    // Puts a store in front of the host's own, which it receives (tests fail or stop chosen writes there).
    std::function<std::unique_ptr<Store>(std::unique_ptr<Store>)> wrapStore;
};

class Host {
public:
    // Opens the store and accounts, registers the callable functions, seeds a new data directory and,
    // with options.schedule, starts the schedule thread (first game at once). Without it, games come
    // only from runDue(), the first on its first call. nullptr with *error on failure.
    [[nodiscard]] static std::unique_ptr<Host> start(const HostOptions& options, Clock& clock,
                                                     std::string* error);
    virtual ~Host() = default;

    [[nodiscard]] virtual Store& store() = 0;
    [[nodiscard]] virtual Accounts& accounts() = 0;
    [[nodiscard]] virtual const FunctionRegistry& functions() const = 0;
    [[nodiscard]] virtual Clock& clock() = 0;
    [[nodiscard]] virtual const Log& log() const = 0;
    // Both databases as they stand now, each account with its player document, to be copied while
    // the host goes on; empty parts for a host that keeps its data in memory.
    [[nodiscard]] virtual HostSnapshot snapshot() = 0;
    // Runs whatever the schedule has due at the clock's now (tests on a virtual clock call it after
    // advancing; the schedule thread calls it too). Returns once the due work is written.
    virtual void runDue() = 0;
    // Stops the schedule thread; the destructor calls it.
    virtual void stop() = 0;
};

} // namespace backend
