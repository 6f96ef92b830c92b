#pragma once
// The queue of a client's listener stream: results from any thread, written one at a time, within
// the stream's bound of bytes queued and its session's, address's and host's bounds of bytes held.

#include "net/server/ListenBudget.h"
#include "net/server/ListenHub.h"
#include "net/server/WriteTurns.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace net {

struct ListenCounters {
    std::atomic<uint64_t> messages{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> queued{0};
};

// One client's stream's results, queued by the hub from any thread and written one at a time by
// the stream.
class ListenStreamSink final : public ListenSink,
                               public WriteTurns::Waiter,
                               public std::enable_shared_from_this<ListenStreamSink> {
public:
    // Where the sink's writes go: one write or the finish at a time, each completion told back
    // through written(), the finish's to the stream alone.
    class Stream {
    public:
        virtual void startWrite(const grpc::ByteBuffer* body) = 0;
        virtual void finishWith(const grpc::Status& status) = 0;

    protected:
        ~Stream() = default;
    };

    // A refusal that names the bound passed.
    [[nodiscard]] static grpc::Status exhausted(const std::string& message);

    ListenStreamSink(Stream* stream, ListenCounters& counters, WriteTurns& largeWrites, size_t queueBound,
                     size_t largeWrite)
        : stream_(stream), counters_(counters), largeWrites_(largeWrites), queueBound_(queueBound),
          largeWrite_(largeWrite) {}

    // Before the first target: where its queued bytes count.
    void setBudget(ListenBudget budget);

    void send(uint64_t target, ListenBody body) override;
    void written(bool ok);
    bool resume(uint64_t ticket) override;
    // The stream is done: nothing it queued is held any longer.
    void release();
    void finish(grpc::Status status = grpc::Status::OK);

private:
    void clearLocked();

    // Runs while busy_: starts the next write, or the finish, or waits for a large write's
    // turn; busy_ stays set after the finish and while it waits.
    void pump(std::unique_lock<std::mutex>& lock);

    Stream* stream_;
    ListenCounters& counters_;
    WriteTurns& largeWrites_;
    const size_t queueBound_;
    const size_t largeWrite_; // a message this large waits for its turn among every stream's
    size_t queuedBytes_ = 0;
    ListenBudget budget_;
    std::mutex mutex_;
    // Each body counted once per session, address and host, while queued or written.
    std::deque<std::pair<uint64_t, ListenBody>> queue_;
    ListenBody writing_;
    grpc::ByteBuffer current_;
    bool busy_ = false;
    bool waitingTurn_ = false; // for a large write's turn, with nothing of its own pending
    uint64_t ticket_ = 0;      // of the place its large write holds while pending
    bool finishing_ = false;
    grpc::Status status_;
};

} // namespace net
