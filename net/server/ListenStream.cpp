#include "net/server/ListenStream.h"

#include "backend/accounts/Crypto.h"
#include "docmodel/Path.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"
#include "net/server/ReadRules.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <utility>

namespace net {

namespace {

namespace pb = lexaro::net;

const grpc::Status kTooManyTargets(grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many listeners on one stream.");
const grpc::Status kTooFarBehind(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                 "The listener stream fell too far behind; connect again.");

grpc::Status exhausted(const std::string& message) {
    return {grpc::StatusCode::RESOURCE_EXHAUSTED, message};
}

// Past this much of its own queue, a stream of a session, address or host over its bound of bytes
// held is ended: one that keeps up holds little, whatever the others do.
size_t behindFrom(size_t queueBound) {
    return queueBound / 8;
}

// One client's listener stream, on one of the async queues: its reads and the completions of its
// writes and its finish run on that queue's thread, one at a time. Results are queued by the hub
// from any thread and written one at a time; the stream deletes itself once its finish and its
// last read have completed, so the sink only touches it while a write or the finish it owns is
// pending.
// Requests and results travel as raw bytes, so that one serialized result serves every subscriber.
class ListenStream final {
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
          sink_(std::make_shared<Sink>(this, shared.counters, shared.largeWrites,
                                       shared.options.queuedBytesPerStream, shared.options.largeWriteBytes)),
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
        auto opened = streams_.open(keys_);
        if (auto* refusal = std::get_if<std::string>(&opened)) {
            sink_->finish(exhausted(*refusal));
            return;
        }
        counted_ = true;
        budget_ = std::get<ListenBudget>(std::move(opened));
        sink_->setBudget(budget_);
        startRead();
        // Registered before the session is checked again, so that its end cannot fall between.
        sessionHash_ = backend::crypto::sha256Hex(token_);
        sessionEntry_ = shared_.sessions.add(sessionHash_, [sink = std::weak_ptr<Sink>(sink_)] {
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
        if (!ok) {
            sink_->finish();
            return;
        }
        if (buffer_.Length() > kMaxReadRequestBytes) {
            sink_->finish(kOversizedRead);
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
                sink_->finish(exhausted(*refusal));
                return;
            }
            auto target =
                std::make_shared<Target>(request.add().target_id(), sink_, budget_, keys_.address, id_);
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
    void startWrite(const grpc::ByteBuffer* body) { io_.Write(*body, &writeDone_); }
    void finishWith(const grpc::Status& status) { io_.Finish(status, &finishDone_); }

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

    // One target of the stream, added on the hub's registering thread: it passes the hub's results
    // on to the stream until the client removes it, and from then on nothing.
    class Target final : public ListenSink, public std::enable_shared_from_this<Target> {
    public:
        Target(uint64_t id, std::shared_ptr<ListenSink> stream, ListenBudget budget, std::string address,
               uint64_t streamId)
            : id_(id), stream_(std::move(stream)), budget_(std::move(budget)), address_(std::move(address)),
              streamId_(streamId) {}

        // On the registering thread: checks the read against the caller's rights and subscribes.
        void subscribe(ListenHub& hub, const backend::Store& store, const std::string& uid,
                       const lexaro::net::AddTarget& add) {
            if (cancelled())
                return;
            std::optional<std::string> refusal;
            if (add.has_query())
                refusal = queryRefusal(store, uid, add.query());
            else if (docs::isDocumentPath(add.document()))
                refusal = documentRefusal(store, uid, add.document());
            std::string error = refusal.value_or(std::string());
            const uint64_t subscription = refusal ? 0 : hub.subscribe(add, shared_from_this(), &error);
            if (subscription == 0) {
                pb::ListenResponse r;
                r.set_error(error);
                send(id_, std::make_shared<const std::string>(r.SerializeAsString()));
                return;
            }
            std::unique_lock lock(mutex_);
            if (!cancelled_) {
                subscription_ = subscription;
                return;
            }
            lock.unlock();
            hub.unsubscribe(subscription);
        }

        // Nothing more reaches the client; the hub lets go of the subscription on its registering
        // thread, counted in `waiting` until then.
        void cancel(ListenHub& hub, const std::shared_ptr<std::atomic<size_t>>& waiting) {
            uint64_t subscription = 0;
            std::shared_ptr<const void> entry;
            {
                std::lock_guard lock(mutex_);
                if (cancelled_)
                    return;
                cancelled_ = true;
                subscription = std::exchange(subscription_, 0);
                entry = std::exchange(entry_, nullptr);
                if (std::exchange(charged_, false))
                    budget_.releaseShared(entry.get(), false);
                budget_.removeTarget();
            }
            if (subscription == 0)
                return;
            ++*waiting;
            hub.post(address_, streamId_, [&hub, subscription, waiting] {
                hub.unsubscribe(subscription);
                --*waiting;
            });
        }

        void watching(std::shared_ptr<const void> entry, int64_t bytes) override {
            std::lock_guard lock(mutex_);
            if (cancelled_)
                return;
            entry_ = std::move(entry);
            entryBytes_ = bytes;
        }

        void send(uint64_t target, ListenBody body) override {
            std::lock_guard lock(mutex_);
            if (cancelled_)
                return;
            if (firstBytes_ < 0) { // the first result, which the hub keeps for newcomers
                firstBytes_ = int64_t(body->size());
                chargeLocked();
            }
            stream_->send(target, std::move(body));
        }

    private:
        bool cancelled() {
            std::lock_guard lock(mutex_);
            return cancelled_;
        }
        // With its first result: the entry, with the first result it keeps for newcomers, counts
        // once for the session and the address however many of their targets share it. The hub
        // counts it once for the host.
        void chargeLocked() {
            if (!entry_)
                return; // an error, which counts as the stream queues it
            charged_ = true;
            budget_.holdShared(entry_.get(), entryBytes_ + firstBytes_, false);
        }
        const uint64_t id_;
        const std::shared_ptr<ListenSink> stream_;
        const ListenBudget budget_;
        const std::string address_;
        const uint64_t streamId_;
        std::mutex mutex_;
        bool cancelled_ = false;
        uint64_t subscription_ = 0;
        std::shared_ptr<const void> entry_; // the hub's, shared with the target's other subscribers
        int64_t entryBytes_ = 0;            // what the entry held of its own when subscribed
        int64_t firstBytes_ = -1;           // its first result's bytes, once sent
        bool charged_ = false;              // for its entry, in the budget
    };

    class Sink final : public ListenSink,
                       public WriteTurns::Waiter,
                       public std::enable_shared_from_this<Sink> {
    public:
        Sink(ListenStream* stream, ListenCounters& counters, WriteTurns& largeWrites, size_t queueBound,
             size_t largeWrite)
            : stream_(stream), counters_(counters), largeWrites_(largeWrites), queueBound_(queueBound),
              largeWrite_(largeWrite) {}

        // Before the first target: where its queued bytes count.
        void setBudget(ListenBudget budget) {
            std::lock_guard lock(mutex_);
            budget_ = std::move(budget);
        }

        void send(uint64_t target, ListenBody body) override {
            std::unique_lock lock(mutex_);
            if (finishing_)
                return;
            queuedBytes_ += body->size();
            counters_.queued.fetch_add(body->size(), std::memory_order_relaxed);
            budget_.holdShared(body.get(), int64_t(body->size()));
            queue_.emplace_back(target, std::move(body));
            if (queuedBytes_ > queueBound_) {
                finishing_ = true;
                status_ = kTooFarBehind;
                clearLocked();
            } else if (queuedBytes_ > behindFrom(queueBound_)) {
                if (auto over = budget_.overBytes()) {
                    finishing_ = true;
                    status_ = exhausted(*over);
                    clearLocked();
                }
            }
            if (busy_ && !(finishing_ && waitingTurn_))
                return;
            waitingTurn_ = false;
            busy_ = true;
            pump(lock);
        }
        void written(bool ok) {
            std::unique_lock lock(mutex_);
            if (const uint64_t ticket = std::exchange(ticket_, 0)) {
                lock.unlock(); // the next turn may go to another stream, which locks its own sink
                largeWrites_.leave(ticket);
                lock.lock();
            }
            if (writing_)
                budget_.releaseShared(std::exchange(writing_, nullptr).get());
            if (!ok) {
                finishing_ = true;
                clearLocked();
            }
            pump(lock);
        }
        bool resume(uint64_t ticket) override {
            std::unique_lock lock(mutex_);
            if (!waitingTurn_)
                return false; // finished while it waited
            waitingTurn_ = false;
            ticket_ = ticket;
            pump(lock);
            return true;
        }
        // The stream is done: nothing it queued is held any longer.
        void release() {
            std::unique_lock lock(mutex_);
            finishing_ = true;
            waitingTurn_ = false;
            clearLocked();
            if (writing_)
                budget_.releaseShared(std::exchange(writing_, nullptr).get());
            if (const uint64_t ticket = std::exchange(ticket_, 0)) {
                lock.unlock();
                largeWrites_.leave(ticket);
            }
        }
        void finish(grpc::Status status = grpc::Status::OK) {
            std::unique_lock lock(mutex_);
            if (finishing_)
                return;
            finishing_ = true;
            status_ = std::move(status);
            clearLocked();
            if (busy_ && !waitingTurn_)
                return;
            waitingTurn_ = false;
            busy_ = true;
            pump(lock);
        }

    private:
        void clearLocked() {
            counters_.queued.fetch_sub(queuedBytes_, std::memory_order_relaxed);
            queuedBytes_ = 0;
            for (const auto& [target, body] : queue_)
                budget_.releaseShared(body.get());
            std::deque<std::pair<uint64_t, ListenBody>>().swap(queue_);
        }

        // Runs while busy_: starts the next write, or the finish, or waits for a large write's
        // turn; busy_ stays set after the finish and while it waits.
        void pump(std::unique_lock<std::mutex>& lock) {
            if (finishing_) {
                lock.unlock();
                stream_->finishWith(status_);
                return;
            }
            if (queue_.empty()) {
                busy_ = false;
                return;
            }
            if (const size_t size = queue_.front().second->size(); size >= largeWrite_ && ticket_ == 0) {
                ticket_ = largeWrites_.enter(size, weak_from_this());
                if (ticket_ == 0) {
                    waitingTurn_ = true;
                    return;
                }
            }
            auto [target, body] = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= body->size();
            counters_.queued.fetch_sub(body->size(), std::memory_order_relaxed);
            writing_ = body; // counted until its write completes
            // The target id (field 1, a varint) in front of the shared body, which is not copied.
            char prefix[11] = {0x08};
            size_t length = 1;
            for (uint64_t v = target;; v >>= 7) {
                prefix[length++] = char((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
                if (v < 0x80)
                    break;
            }
            auto* held = new ListenBody(std::move(body));
            grpc::Slice slices[] = {
                grpc::Slice(prefix, length),
                grpc::Slice(
                    const_cast<char*>((*held)->data()), (*held)->size(),
                    [](void* p) { delete static_cast<ListenBody*>(p); }, held),
            };
            current_ = grpc::ByteBuffer(slices, 2);
            counters_.messages.fetch_add(1, std::memory_order_relaxed);
            counters_.bytes.fetch_add(current_.Length(), std::memory_order_relaxed);
            lock.unlock();
            stream_->startWrite(&current_);
        }

        ListenStream* stream_;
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
    bool finished_ = false;
    ListenHub& hub_;
    std::shared_ptr<Sink> sink_;
    grpc::ByteBuffer buffer_;
    std::unordered_map<uint64_t, std::shared_ptr<Target>> targets_; // by target id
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

void ListenUsage::holdShared(const void* what, int64_t size) {
    std::lock_guard lock(mutex_);
    Shared& held = shared_[what];
    if (held.holders++ == 0) {
        held.bytes = size;
        bytes.fetch_add(size, std::memory_order_relaxed);
    }
}

void ListenUsage::releaseShared(const void* what) {
    std::lock_guard lock(mutex_);
    auto it = shared_.find(what);
    if (it == shared_.end() || --it->second.holders > 0)
        return;
    bytes.fetch_sub(it->second.bytes, std::memory_order_relaxed);
    shared_.erase(it);
}

std::optional<std::string> ListenBudget::addTarget() const {
    if (!options_)
        return std::nullopt;
    const auto bound = [](size_t b) { return int64_t(std::min<size_t>(b, INT64_MAX)); };
    const int64_t addressTargets = address_->targets.load();
    if (session_->targets.load() >= bound(options_->targetsPerSession))
        return "Too many listeners for one session.";
    if (addressTargets >= bound(options_->targetsPerAddress))
        return "Too many listeners from one address.";
    if (!hostTargets_->take(addressKey_))
        return "Too many listeners on the host.";
    if (auto over = overBytes()) {
        hostTargets_->release(addressKey_);
        return over;
    }
    for (auto* usage : {session_.get(), address_.get(), host_.get()}) {
        usage->targets.fetch_add(1, std::memory_order_relaxed);
        usage->bytes.fetch_add(kTargetBytes, std::memory_order_relaxed);
    }
    return std::nullopt;
}

void ListenBudget::removeTarget() const {
    if (!options_)
        return;
    hostTargets_->release(addressKey_);
    for (auto* usage : {session_.get(), address_.get(), host_.get()}) {
        usage->targets.fetch_sub(1, std::memory_order_relaxed);
        usage->bytes.fetch_sub(kTargetBytes, std::memory_order_relaxed);
    }
}

void ListenBudget::holdShared(const void* what, int64_t bytes, bool host) const {
    if (!options_)
        return;
    for (auto* usage : {session_.get(), address_.get(), host ? host_.get() : nullptr})
        if (usage)
            usage->holdShared(what, bytes);
}

void ListenBudget::releaseShared(const void* what, bool host) const {
    if (!options_)
        return;
    for (auto* usage : {session_.get(), address_.get(), host ? host_.get() : nullptr})
        if (usage)
            usage->releaseShared(what);
}

std::optional<std::string> ListenBudget::overBytes() const {
    if (!options_)
        return std::nullopt;
    const auto bound = [](size_t b) { return int64_t(std::min<size_t>(b, INT64_MAX)); };
    const int64_t addressBytes = address_->bytes.load();
    if (session_->bytes.load() >= bound(options_->listenBytesPerSession))
        return "Listeners hold too much for one session.";
    if (addressBytes >= bound(options_->listenBytesPerAddress))
        return "Listeners hold too much for one address.";
    if (host_->bytes.load() >=
        hostShare(bound(options_->listenBytesPerHost), addressBytes, bound(options_->listenBytesPerAddress)))
        return "Listeners hold too much on the host.";
    return std::nullopt;
}

std::variant<ListenBudget, std::string> StreamCounts::open(const Keys& keys) {
    std::lock_guard lock(mutex_);
    if (count(byConnection_, keys.connection) >= options_.streamsPerConnection)
        return std::string("Too many listener streams on one connection.");
    if (count(bySession_, keys.session) >= options_.streamsPerSession)
        return std::string("Too many listener streams for one session.");
    if (count(byAddress_, keys.address) >= options_.streamsPerAddress)
        return std::string("Too many listener streams from one address.");
    ++byConnection_[keys.connection].streams;
    Held& session = bySession_[keys.session];
    Held& address = byAddress_[keys.address];
    ++session.streams;
    ++address.streams;
    return ListenBudget(options_, session.usage, address.usage, host_, hostTargets_, keys.address);
}

void StreamCounts::close(const Keys& keys) {
    {
        std::lock_guard lock(mutex_);
        release(byConnection_, keys.connection);
        release(bySession_, keys.session);
        release(byAddress_, keys.address);
    }
    memory_.request();
}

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
