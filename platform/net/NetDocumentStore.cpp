#include "platform/net/NetDocumentStore.h"

#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "platform/MainThread.h"
#include "platform/net/ListenDecoder.h"
#include "platform/net/NetConnection.h"
#include "platform/net/UnaryCalls.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <grpcpp/grpcpp.h>
#include <map>
#include <mutex>

namespace platform {

namespace pb = lexaro::net;

namespace {

constexpr auto kReadDeadline = std::chrono::seconds(30);

DocumentSnapshot missing(const QString& path) {
    DocumentSnapshot s;
    s.path = path;
    s.id = QString::fromStdString(docs::lastSegment(path.toStdString()));
    return s;
}

// The query on the wire; nullopt with *error when it cannot be asked.
std::optional<pb::QuerySpec> toSpec(const Query& query, QString* error) {
    if (!docs::isCollectionPath(query.collection().toStdString())) {
        *error = QStringLiteral("Invalid collection path: \"%1\"").arg(query.collection());
        return std::nullopt;
    }
    if (query.limitCount() && *query.limitCount() < 0) {
        *error = QStringLiteral("Invalid query limit: %1").arg(*query.limitCount());
        return std::nullopt;
    }
    pb::QuerySpec spec;
    spec.set_collection(query.collection().toStdString());
    for (const auto& [field, value] : query.equalFilters()) {
        auto* f = spec.add_equal();
        f->set_field(field.toStdString());
        f->set_value(net::encode(value));
    }
    if (query.orderByField())
        spec.set_order_by_descending(query.orderByField()->toStdString());
    if (query.limitCount()) {
        spec.set_has_limit(true);
        spec.set_limit(*query.limitCount());
    }
    return spec;
}

// One listener stream. Requests are written one at a time from a queue; responses go to the
// decoder and the end to the main thread. The hold keeps the call open while writes may still start.
// Nothing waits for its end: it owns itself until gRPC is done with it.
class ListenCall final : public grpc::ClientBidiReactor<pb::ListenRequest, pb::ListenResponse> {
public:
    using OnResponse = std::function<void(pb::ListenResponse)>;
    using OnEnd = std::function<void()>;

    static std::shared_ptr<ListenCall> start(pb::Documents::Stub& stub, const NetConnection& connection,
                                             OnResponse onResponse, OnEnd onEnd) {
        std::shared_ptr<ListenCall> call(new ListenCall(std::move(onResponse), std::move(onEnd)));
        call->self_ = call;
        connection.authorize(call->context_);
        // Started while the host is away, the stream waits for the connection instead of failing
        // at once, so it is back as soon as the host is.
        call->context_.set_wait_for_ready(true);
        stub.async()->Listen(&call->context_, call.get());
        call->AddHold();
        call->StartRead(&call->response_);
        call->StartCall();
        return call;
    }

    void send(pb::ListenRequest request) {
        std::unique_lock lock(mutex_);
        if (closed_)
            return;
        queue_.push_back(std::move(request));
        if (busy_)
            return;
        busy_ = true;
        pump(lock);
    }

    // Ends the call; gRPC lets go of it later.
    void abandon() {
        context_.TryCancel();
        close();
    }

    // Whether gRPC is done with the call, waiting until `deadline` for it. A cancelled call ends
    // here without the network, and gRPC's own queue must not outlive a call it still serves.
    bool doneBy(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return ended_.wait_until(lock, deadline, [this] { return done_; });
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            close();
            return;
        }
        onResponse_(std::move(response_));
        response_.Clear();
        StartRead(&response_);
    }

    void OnWriteDone(bool ok) override {
        std::unique_lock lock(mutex_);
        if (!ok) {
            closed_ = true;
            queue_.clear();
        }
        pump(lock);
    }

    void OnDone(const grpc::Status&) override {
        onEnd_();
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            ended_.notify_all();
        }
        auto keep = std::move(self_); // may be the last owner: nothing after this line
    }

private:
    ListenCall(OnResponse onResponse, OnEnd onEnd)
        : onResponse_(std::move(onResponse)), onEnd_(std::move(onEnd)) {}

    void close() {
        std::unique_lock lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        queue_.clear();
        if (busy_)
            return;
        busy_ = true;
        pump(lock);
    }

    // Runs while busy_: starts the next write, or gives up the hold once closed.
    void pump(std::unique_lock<std::mutex>& lock) {
        if (closed_ || queue_.empty()) {
            const bool release = closed_ && !released_;
            released_ = released_ || release;
            busy_ = false;
            lock.unlock();
            if (release)
                RemoveHold();
            return;
        }
        current_ = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        StartWrite(&current_);
    }

    grpc::ClientContext context_;
    OnResponse onResponse_;
    OnEnd onEnd_;
    pb::ListenResponse response_;
    std::mutex mutex_;
    std::deque<pb::ListenRequest> queue_;
    pb::ListenRequest current_;
    bool busy_ = false;
    bool closed_ = false;
    bool released_ = false;
    bool done_ = false;
    std::condition_variable ended_;
    std::shared_ptr<ListenCall> self_; // until OnDone
};

} // namespace

struct NetDocumentStore::Impl : std::enable_shared_from_this<NetDocumentStore::Impl> {
    struct Target {
        bool isQuery = false;
        pb::AddTarget add;
        DocumentCallback onDocument;
        QueryCallback onQuery;
        SnapshotReader reader;
    };

    std::shared_ptr<NetConnection> connection;
    std::unique_ptr<pb::Documents::Stub> stub;
    std::shared_ptr<MainThreadPoster> poster = std::make_shared<MainThreadPoster>();
    std::unique_ptr<UnaryCalls> reads;
    std::shared_ptr<ListenDecoder> decoder;
    std::map<uint64_t, Target> targets;
    uint64_t nextTarget = 1;
    std::shared_ptr<ListenCall> call;
    std::vector<std::shared_ptr<ListenCall>> abandoned; // cancelled, perhaps not yet done
    uint64_t generation = 0;                            // of `call`; answers of earlier calls are dropped
    uint64_t sessionGeneration = 0; // the first of the current account's; results of earlier ones are dropped
    int failures = 0;               // reconnections in a row without an answer
    bool reconnecting = false;
    QObject timerContext;

    void startDecoder() {
        std::weak_ptr<Impl> weak = weak_from_this();
        decoder = std::make_shared<ListenDecoder>([p = poster, weak](ListenDecoder::Result result) {
            p->post([weak, result = std::move(result)] {
                if (auto self = weak.lock())
                    self->delivered(result);
            });
        });
    }

    // Without a session the host answers nothing: the stream waits for one.
    void ensureStream() {
        if (call || reconnecting || !connection->hasSession())
            return;
        const uint64_t g = ++generation;
        // The host sends every result whole again; what was passed on stays to compare with.
        decoder->restart(g, true);
        std::weak_ptr<Impl> weak = weak_from_this();
        auto p = poster;
        auto answered = std::make_shared<std::atomic<bool>>(false);
        call = ListenCall::start(
            *stub, *connection,
            [p, weak, g, d = decoder, answered](pb::ListenResponse response) {
                if (!answered->exchange(true))
                    p->post([weak, g] {
                        if (auto self = weak.lock(); self && g == self->generation)
                            self->failures = 0;
                    });
                d->decode(g, std::move(response));
            },
            [p, weak, g] {
                p->post([weak, g] {
                    if (auto self = weak.lock())
                        self->ended(g);
                });
            });
        for (auto& [id, target] : targets)
            send(id, target);
    }

    void send(uint64_t id, Target& target) {
        pb::ListenRequest request;
        *request.mutable_add() = target.add;
        request.mutable_add()->set_target_id(id);
        call->send(std::move(request));
    }

    // Another account reads through a stream of its own, where each target is answered as that
    // account may read it.
    void sessionChanged() {
        sessionGeneration = ++generation;
        if (auto old = std::move(call)) {
            old->abandon();
            std::erase_if(abandoned, [](const auto& c) { return c->doneBy({}); });
            abandoned.push_back(std::move(old));
        }
        decoder->restart(generation, false);
        reconnecting = false;
        failures = 0;
        if (!targets.empty())
            ensureStream();
    }

    void ended(uint64_t g) {
        if (g != generation)
            return;
        call.reset();
        if (targets.empty())
            return; // the next listener opens a new stream
        reconnecting = true;
        const auto delay = reconnectDelay(failures++);
        std::weak_ptr<Impl> weak = weak_from_this();
        QTimer::singleShot(delay, &timerContext, [weak] {
            if (auto self = weak.lock()) {
                self->reconnecting = false;
                self->ensureStream();
            }
        });
    }

    // A result decoded off the main thread. One of an earlier stream of the same account still
    // counts: the decoder compares the next stream's results with it.
    void delivered(const ListenDecoder::Result& result) {
        if (result.generation < sessionGeneration)
            return;
        auto it = targets.find(result.target);
        if (it == targets.end())
            return;
        Target& target = it->second;
        if (result.error) {
            auto onDocument = target.onDocument;
            auto onQuery = target.onQuery;
            const QString path = QString::fromStdString(target.add.document());
            targets.erase(it);
            if (onQuery)
                onQuery({}, StoreError{*result.error});
            else if (onDocument)
                onDocument(missing(path), StoreError{*result.error});
            return;
        }
        if (target.isQuery) {
            auto callback = target.onQuery;
            callback(result.rows, std::nullopt);
        } else {
            auto callback = target.onDocument;
            callback(result.document, std::nullopt);
        }
    }

    ListenerRegistration add(Target target) {
        const uint64_t id = nextTarget++;
        auto& added = targets.emplace(id, std::move(target)).first->second;
        decoder->addTarget(id, added.add, added.reader);
        if (call)
            send(id, added);
        else
            ensureStream();
        std::weak_ptr<Impl> weak = weak_from_this();
        return ListenerRegistration([weak, id] {
            auto self = weak.lock();
            if (!self || !self->targets.erase(id))
                return;
            self->decoder->forget(id);
            if (!self->call)
                return;
            pb::ListenRequest request;
            request.set_remove(id);
            self->call->send(std::move(request));
        });
    }
};

std::chrono::milliseconds NetDocumentStore::reconnectDelay(int attempt) {
    const int shift = std::clamp(attempt, 0, 6);
    const auto base = std::min(std::chrono::milliseconds(250 << shift), std::chrono::milliseconds(15000));
    // Up to a fifth more, so that clients cut off together do not come back together.
    return base + std::chrono::milliseconds(QRandomGenerator::global()->bounded(int(base.count() / 5) + 1));
}

NetDocumentStore::NetDocumentStore(std::shared_ptr<NetConnection> connection)
    : impl_(std::make_shared<Impl>()) {
    impl_->connection = std::move(connection);
    impl_->stub = pb::Documents::NewStub(impl_->connection->channel());
    impl_->reads = std::make_unique<UnaryCalls>(*impl_->connection);
    impl_->startDecoder();
    std::weak_ptr<Impl> weak = impl_;
    impl_->connection->addSessionObserver([weak, poster = impl_->poster] {
        poster->post([weak] {
            if (auto self = weak.lock())
                self->sessionChanged();
        });
    });
}

// Closing the app must not wait on the network: the stream and the reads are cancelled, and gRPC
// lets go of them on its own threads.
NetDocumentStore::~NetDocumentStore() {
    impl_->poster->close();
    impl_->targets.clear();
    impl_->reads->cancelAll();
    if (auto call = std::move(impl_->call)) {
        call->abandon();
        impl_->abandoned.push_back(std::move(call));
    }
    // Cancelled, the streams end at once, host or no host; the bound is for a gRPC that is stuck.
    const auto deadline = std::chrono::steady_clock::now() + kCancelledCallsWait;
    for (const auto& call : impl_->abandoned)
        call->doneBy(deadline);
    // The abandoned stream may still hand the decoder messages, whose readers belong to the app.
    impl_->decoder->stop();
}

ListenerRegistration NetDocumentStore::addDocumentListener(const QString& path, DocumentCallback callback) {
    return addReadDocumentListener(path, {}, std::move(callback));
}

ListenerRegistration NetDocumentStore::addReadDocumentListener(const QString& path, SnapshotReader reader,
                                                               DocumentCallback callback) {
    if (!docs::isDocumentPath(path.toStdString())) {
        auto alive = std::make_shared<bool>(true);
        impl_->poster->post([alive, callback, path] {
            if (*alive)
                callback(missing(path),
                         StoreError{QStringLiteral("Invalid document path: \"%1\"").arg(path)});
        });
        return ListenerRegistration([alive] { *alive = false; });
    }
    Impl::Target target;
    target.add.set_document(path.toStdString());
    target.onDocument = std::move(callback);
    target.reader = std::move(reader);
    return impl_->add(std::move(target));
}

ListenerRegistration NetDocumentStore::addQueryListener(const Query& query, QueryCallback callback) {
    QString error;
    auto spec = toSpec(query, &error);
    if (!spec) {
        auto alive = std::make_shared<bool>(true);
        impl_->poster->post([alive, callback, error] {
            if (*alive)
                callback({}, StoreError{error});
        });
        return ListenerRegistration([alive] { *alive = false; });
    }
    Impl::Target target;
    target.isQuery = true;
    *target.add.mutable_query() = std::move(*spec);
    target.onQuery = std::move(callback);
    return impl_->add(std::move(target));
}

void NetDocumentStore::getDocument(const QString& path, DocumentCallback callback) {
    auto poster = impl_->poster;
    if (!docs::isDocumentPath(path.toStdString())) {
        poster->post([callback, path] {
            callback(missing(path), StoreError{QStringLiteral("Invalid document path: \"%1\"").arg(path)});
        });
        return;
    }
    pb::DocumentRequest request;
    request.set_path(path.toStdString());
    impl_->reads->run<pb::DocumentReply>(
        std::move(request), UnaryCalls::Options(kReadDeadline),
        [stub = impl_->stub.get()](auto* context, auto* req, auto* reply, auto callback) {
            stub->async()->GetDocument(context, req, reply, std::move(callback));
        },
        [poster, callback, path](const grpc::Status& status, pb::DocumentReply& answer) {
            poster->post(
                [status, reply = std::make_shared<pb::DocumentReply>(std::move(answer)), callback, path] {
                    if (!status.ok()) {
                        callback(missing(path), StoreError{QString::fromStdString(status.error_message())});
                        return;
                    }
                    callback(snapshotOf(path.toStdString(), reply->exists(),
                                        net::decodeMap(reply->data()).value_or(docs::Map{})),
                             std::nullopt);
                });
        });
}

void NetDocumentStore::getDocuments(const Query& query, QueryCallback callback) {
    auto poster = impl_->poster;
    QString error;
    auto spec = toSpec(query, &error);
    if (!spec) {
        poster->post([callback, error] { callback({}, StoreError{error}); });
        return;
    }
    pb::QueryRequest request;
    *request.mutable_query() = std::move(*spec);
    impl_->reads->run<pb::QueryReply>(
        std::move(request), UnaryCalls::Options(kReadDeadline),
        [stub = impl_->stub.get()](auto* context, auto* req, auto* reply, auto callback) {
            stub->async()->RunQuery(context, req, reply, std::move(callback));
        },
        [poster, callback](const grpc::Status& status, pb::QueryReply& answer) {
            poster->post([status, reply = std::make_shared<pb::QueryReply>(std::move(answer)), callback] {
                if (!status.ok()) {
                    callback({}, StoreError{QString::fromStdString(status.error_message())});
                    return;
                }
                std::vector<DocumentSnapshot> rows;
                for (const auto& d : reply->documents())
                    rows.push_back(
                        snapshotOf(d.path(), true, net::decodeMap(d.data()).value_or(docs::Map{})));
                callback(rows, std::nullopt);
            });
        });
}

} // namespace platform
