#include "net/server/ListenStream.h"

#include "backend/accounts/Crypto.h"
#include "docmodel/Path.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"
#include "net/server/ListenTarget.h"

#include <atomic>
#include <utility>

namespace net {

namespace {

namespace pb = lexaro::net;

const grpc::Status kTooManyTargets(grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many listeners on one stream.");
// One client's listener stream, on one of the async queues: its reads and the completions of its
// writes and its finish run on that queue's thread, one at a time. Results are queued by the hub
// from any thread and written one at a time; the stream deletes itself once its finish and its
// last read have completed, so the sink only touches it while a write or the finish it owns is
// pending.
// Requests and results travel as raw bytes, so that one serialized result serves every subscriber.
class ListenStream final : public ListenStreamSink::Stream {
public:
    // Asks gRPC for one more stream on `queue`.
    static void await(const ListenShared& shared, grpc::ServerCompletionQueue* queue) {
        auto* stream = new ListenStream(shared, queue);
        if (!shared.queues.ask(
                [&] { shared.request(&stream->context_, &stream->io_, queue, &stream->arrived_); }))
            delete stream;
    }

private:
    ListenStream(const ListenShared& shared, grpc::ServerCompletionQueue* queue)
        : hold_(shared.queues), shared_(shared), queue_(queue), io_(&context_), hub_(shared.hub),
          sink_(std::make_shared<ListenStreamSink>(this, shared.counters, shared.largeWrites,
                                                   shared.options.queuedBytesPerStream,
                                                   shared.options.largeWriteBytes)),
          accounts_(shared.accounts), store_(shared.store), streams_(shared.streams),
          targetsPerStream_(shared.options.targetsPerStream) {}

    void arrived(bool ok) {
        if (!ok) { // the server is shutting down
            delete this;
            return;
        }
        await(shared_, queue_);
        token_ = sessionToken(context_).value_or(std::string());
        if (!stillSignedIn()) {
            sink_->finish(kRefusedSession);
            return;
        }
        keys_ = {context_.peer(), token_,
                 limitKey(context_.peer(), token_, SessionSeen::Valid, shared_.options.trustedNetworks)};
        if (shared_.unreadable.full(keys_.address)) {
            shared_.turnedAway.hold(keys_.address, [sink = sink_] { sink->finish(kTurnedAway); });
            return;
        }
        auto opened = streams_.open(keys_);
        if (auto* refusal = std::get_if<std::string>(&opened)) {
            sink_->finish(ListenStreamSink::exhausted(*refusal));
            return;
        }
        counted_ = true;
        budget_ = std::get<ListenBudget>(std::move(opened));
        sink_->setBudget(budget_);
        startRead();
        // Registered before the session is checked again, so that its end cannot fall between.
        sessionHash_ = backend::crypto::sha256Hex(token_);
        sessionEntry_ = shared_.sessions.add(sessionHash_, [sink = std::weak_ptr<ListenStreamSink>(sink_)] {
            if (auto s = sink.lock())
                s->finish(kRefusedSession);
        });
        if (!stillSignedIn())
            sink_->finish(kRefusedSession);
    }

    void startRead() {
        reading_ = true;
        io_.Read(&buffer_, &readDone_);
    }

    void read(bool ok) {
        reading_ = false;
        handleRead(ok);
        endWhenDone();
    }

    void handleRead(bool ok) {
        const bool first = std::exchange(firstRead_, false);
        // An app's stream sends its targets at once: a first request that cannot be read was too
        // large for gRPC (or its client went away before sending it).
        if (!ok || buffer_.Length() > kMaxReadRequestBytes) {
            if (first || ok)
                (void)shared_.unreadable.take(keys_.address);
            if (ok)
                sink_->finish(kOversizedRead);
            else
                sink_->finish();
            return;
        }
        pb::ListenRequest request;
        if (!grpc::SerializationTraits<pb::ListenRequest>::Deserialize(&buffer_, &request).ok()) {
            sink_->finish();
            return;
        }
        if (request.has_add()) {
            // A session that ended since the stream opened reads nothing more.
            if (!stillSignedIn()) {
                sink_->finish(kRefusedSession);
                return;
            }
            removeTarget(request.add().target_id());
            // What waits for the registering thread is bounded too, so a client adding and
            // removing targets cannot queue work faster than it is done.
            if (targets_.size() >= targetsPerStream_ || *waiting_ >= 2 * targetsPerStream_) {
                sink_->finish(kTooManyTargets);
                return;
            }
            if (auto refusal = budget_.addTarget()) {
                sink_->finish(ListenStreamSink::exhausted(*refusal));
                return;
            }
            auto target =
                std::make_shared<ListenTarget>(request.add().target_id(), sink_, budget_, keys_.address, id_);
            targets_[request.add().target_id()] = target;
            ++*waiting_;
            hub_.post(keys_.address, id_,
                      [&hub = hub_, &store = store_, uid = uid_, waiting = waiting_, target,
                       add = std::move(*request.mutable_add())] {
                          target->subscribe(hub, store, uid, add);
                          --*waiting;
                      });
        } else if (request.kind_case() == pb::ListenRequest::kRemove) {
            removeTarget(request.remove());
        }
        startRead();
    }

    void written(bool ok) { sink_->written(ok); }

    void finished(bool /*ok*/) {
        finished_ = true;
        endWhenDone();
    }

    // After the finish, a read still pending completes at once, failed.
    void endWhenDone() {
        if (!finished_ || reading_)
            return;
        for (const auto& [id, target] : targets_)
            target->cancel(hub_, waiting_);
        sink_->release();
        if (sessionEntry_ != 0)
            shared_.sessions.remove(sessionHash_, sessionEntry_);
        if (counted_)
            streams_.close(keys_);
        delete this;
    }

    // Called by the sink, one at a time.
    void startWrite(const grpc::ByteBuffer* body) override { io_.Write(*body, &writeDone_); }
    void finishWith(const grpc::Status& status) override { io_.Finish(status, &finishDone_); }

    bool stillSignedIn() {
        const auto account = token_.empty() ? std::nullopt : accounts_.resumeSession(token_);
        if (!account || account->disabled)
            return false;
        uid_ = account->uid;
        return true;
    }

    void removeTarget(uint64_t id) {
        auto it = targets_.find(id);
        if (it == targets_.end())
            return;
        it->second->cancel(hub_, waiting_);
        targets_.erase(it);
    }

    AsyncQueues::Hold hold_; // first, so that it goes last
    const ListenShared& shared_;
    grpc::ServerCompletionQueue* const queue_;
    grpc::ServerContext context_;
    grpc::ServerAsyncReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer> io_;
    MemberEvent<ListenStream> arrived_{this, &ListenStream::arrived};
    MemberEvent<ListenStream> readDone_{this, &ListenStream::read};
    MemberEvent<ListenStream> writeDone_{this, &ListenStream::written};
    MemberEvent<ListenStream> finishDone_{this, &ListenStream::finished};
    bool reading_ = false;
    bool firstRead_ = true;
    bool finished_ = false;
    ListenHub& hub_;
    std::shared_ptr<ListenStreamSink> sink_;
    grpc::ByteBuffer buffer_;
    std::unordered_map<uint64_t, std::shared_ptr<ListenTarget>> targets_; // by target id
    // Adds and removals of this stream's targets waiting for the registering thread.
    std::shared_ptr<std::atomic<size_t>> waiting_ = std::make_shared<std::atomic<size_t>>(0);
    backend::Accounts& accounts_;
    const backend::Store& store_;
    std::string token_;
    std::string uid_;
    StreamCounts& streams_;
    const size_t targetsPerStream_;
    StreamCounts::Keys keys_;
    bool counted_ = false;
    ListenBudget budget_;
    std::string sessionHash_;
    uint64_t sessionEntry_ = 0; // in the shared SessionStreams
    // Its turn among its address's streams at the hub's registering thread.
    const uint64_t id_ = nextId_.fetch_add(1, std::memory_order_relaxed);
    static inline std::atomic<uint64_t> nextId_{1};
};

} // namespace

uint64_t SessionStreams::add(const std::string& tokenHash, std::function<void()> end) {
    std::lock_guard lock(mutex_);
    const uint64_t id = next_++;
    streams_[tokenHash].emplace(id, std::move(end));
    return id;
}

void SessionStreams::remove(const std::string& tokenHash, uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(tokenHash);
    if (it == streams_.end())
        return;
    it->second.erase(id);
    if (it->second.empty())
        streams_.erase(it);
}

void SessionStreams::ended(const std::string& tokenHash) {
    std::unordered_map<uint64_t, std::function<void()>> ending;
    {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(tokenHash);
        if (it == streams_.end())
            return;
        ending = std::move(it->second);
        streams_.erase(it);
    }
    for (auto& [id, end] : ending)
        end();
}

void awaitListenStream(const ListenShared& shared, grpc::ServerCompletionQueue* queue) {
    ListenStream::await(shared, queue);
}

} // namespace net
