#pragma once
// The plumbing of Listen streams: the stream that writes a client's listener results, and the
// counts that bound how many streams one connection, session or address holds open.

#include "backend/accounts/Accounts.h"
#include "backend/store/Store.h"
#include "net/server/AsyncQueues.h"
#include "net/server/ListenHub.h"
#include "net/server/MemoryGiveBack.h"
#include "net/server/NetServer.h"
#include "net/server/WriteTurns.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

struct ListenCounters {
    std::atomic<uint64_t> messages{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> queued{0};
};

// Open listener streams per connection, per session and per address, each within its bound.
class StreamCounts {
public:
    struct Keys {
        std::string connection;
        std::string session;
        std::string address;
    };

    // Asks `memory` to give back what a stream held once it closes.
    StreamCounts(const ServerOptions& options, MemoryGiveBack& memory) : options_(options), memory_(memory) {}

    // Counts one more stream for `keys` when every bound has room.
    bool open(const Keys& keys) {
        std::lock_guard lock(mutex_);
        if (count(byConnection_, keys.connection) >= options_.streamsPerConnection ||
            count(bySession_, keys.session) >= options_.streamsPerSession ||
            count(byAddress_, keys.address) >= options_.streamsPerAddress)
            return false;
        ++byConnection_[keys.connection];
        ++bySession_[keys.session];
        ++byAddress_[keys.address];
        return true;
    }

    void close(const Keys& keys) {
        {
            std::lock_guard lock(mutex_);
            release(byConnection_, keys.connection);
            release(bySession_, keys.session);
            release(byAddress_, keys.address);
        }
        memory_.request();
    }

private:
    using Map = std::unordered_map<std::string, int>;
    static int count(const Map& map, const std::string& key) {
        auto it = map.find(key);
        return it == map.end() ? 0 : it->second;
    }
    static void release(Map& map, const std::string& key) {
        auto it = map.find(key);
        if (it != map.end() && --it->second <= 0)
            map.erase(it);
    }

    const ServerOptions& options_;
    MemoryGiveBack& memory_;
    std::mutex mutex_;
    Map byConnection_;
    Map bySession_;
    Map byAddress_;
};

// What every Listen stream of a server shares; outlives them all.
struct ListenShared {
    ListenHub& hub;
    ListenCounters& counters;
    backend::Accounts& accounts;
    const backend::Store& store;
    StreamCounts& streams;
    const ServerOptions& options;
    AsyncQueues& queues;
    WriteTurns& largeWrites;
    // Asks gRPC for the next stream on a queue, with the tag that tells of its arrival.
    std::function<void(grpc::ServerContext*,
                       grpc::ServerAsyncReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>*,
                       grpc::ServerCompletionQueue*, void*)>
        request;
};

// Asks for one more Listen stream on `queue`; each stream, once it arrives, asks for the next and
// deletes itself when done.
void awaitListenStream(const ListenShared& shared, grpc::ServerCompletionQueue* queue);

} // namespace net
