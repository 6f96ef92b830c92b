#pragma once
// The plumbing of Listen streams: the stream that reads a client's targets and writes its listener
// results. Its sink (ListenStreamSink), its targets (ListenTarget) and the bounds of what streams
// hold (ListenBudget) are units of their own.

#include "backend/accounts/Accounts.h"
#include "backend/store/Store.h"
#include "net/server/AddressLimits.h"
#include "net/server/AsyncQueues.h"
#include "net/server/HeldRefusals.h"
#include "net/server/ListenBudget.h"
#include "net/server/ListenHub.h"
#include "net/server/ListenStreamSink.h"
#include "net/server/NetServer.h"
#include "net/server/WriteTurns.h"

#include <grpcpp/grpcpp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace net {

// Open streams by their session, so that a session's end ends them at once. Thread-safe.
class SessionStreams {
public:
    // `end` ends the stream; it may be called after the stream has gone by itself.
    uint64_t add(const std::string& tokenHash, std::function<void()> end);
    void remove(const std::string& tokenHash, uint64_t id);
    // Ends every stream of the session.
    void ended(const std::string& tokenHash);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::unordered_map<uint64_t, std::function<void()>>> streams_;
    uint64_t next_ = 1;
};

// What every Listen stream of a server shares; outlives them all.
struct ListenShared {
    ListenHub& hub;
    ListenCounters& counters;
    backend::Accounts& accounts;
    const backend::Store& store;
    StreamCounts& streams;
    SessionStreams& sessions;
    const ServerOptions& options;
    AsyncQueues& queues;
    WriteTurns& largeWrites;
    // Callers whose read or listener requests could not be read or were over the bound, by limit
    // key, and the refusals of those turned away.
    AddressLimits& unreadable;
    HeldRefusals& turnedAway;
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
