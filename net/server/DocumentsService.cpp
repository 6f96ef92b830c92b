#include "net/server/DocumentsService.h"

#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"
#include "net/server/HeldRefusals.h"
#include "net/server/ReadQueue.h"
#include "net/server/ReadRules.h"

namespace net {

namespace {

namespace pb = lexaro::net;

const grpc::Status kAddressFull(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                "Too many reads are waiting from one address; try again in a moment.");
const grpc::Status kUnreadRequest(grpc::StatusCode::INVALID_ARGUMENT,
                                  "The read's request could not be read.");
const grpc::Status
    kTurnedAway(grpc::StatusCode::RESOURCE_EXHAUSTED,
                "Reads from this address sent requests the host does not read; try again in a minute.");

// One-shot reads arrive on gRPC's callback pollers and are read and answered on the read queue's
// threads, so that no poller waits on the disk. Listen streams arrive on the async queues, and
// their results are written as gRPC makes room for them.
//
// A one-shot read is taken as a stream of one request (the same bytes on the wire as a unary
// call), so that the host sees who calls before it reads the request: gRPC reads a unary call's
// request whole, up to its transport's 4 MB, before it refuses one over the host's bound. A caller
// whose read or listener requests could not be read or were over the bound kUnreadableReads times
// within kUnreadableWindow is turned away until the window has passed, its one-shot reads and
// Listen streams refused before their requests are read and answered after HeldRefusals' pause.
class DocumentsService final
    : public pb::Documents::WithCallbackMethod_GetDocument<pb::Documents::WithCallbackMethod_RunQuery<
          pb::Documents::WithRawMethod_Listen<pb::Documents::Service>>>,
      public QueuedService {
public:
    DocumentsService(backend::Host& host, const ServerOptions& options, ListenCounters& counters,
                     AsyncQueues& queues)
        : accounts_(host.accounts()), store_(host.store()), hub_(host.store(), &memory_), counters_(counters),
          options_(options), streams_(options_, memory_, hub_.usage()),
          unreadable_(host.clock(), kUnreadableReads, kUnreadableWindow),
          shared_{hub_,
                  counters_,
                  accounts_,
                  store_,
                  streams_,
                  *sessions_,
                  options_,
                  queues,
                  largeWrites_,
                  unreadable_,
                  turnedAway_,
                  [this](grpc::ServerContext* context,
                         grpc::ServerAsyncReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>* stream,
                         grpc::ServerCompletionQueue* queue,
                         void* tag) { RequestListen(context, stream, queue, queue, tag); }} {
        queues.every(options_.largeWriteTurn / 4, [this] {
            largeWrites_.expire();
            turnedAway_.releaseDue();
        });
        // The accounts keep the callback for good: it holds what it needs.
        accounts_.onSessionEnded(
            [sessions = sessions_](const std::string& tokenHash) { sessions->ended(tokenHash); });
        streamRead<pb::DocumentRequest, pb::DocumentReply>(
            kGetDocument, [this](const grpc::ServerContextBase& context, const pb::DocumentRequest& request,
                                 pb::DocumentReply* reply) { return document(context, &request, reply); });
        streamRead<pb::QueryRequest, pb::QueryReply>(
            kRunQuery, [this](const grpc::ServerContextBase& context, const pb::QueryRequest& request,
                              pb::QueryReply* reply) { return query(context, &request, reply); });
    }

    grpc::Service* service() override { return this; }
    void serve() override {
        for (const auto& queue : shared_.queues.queues())
            for (int i = 0; i < kWaitingPerQueue; ++i)
                awaitListenStream(shared_, queue.get());
    }
    void close() override { turnedAway_.stop(); }

private:
    // The methods' places in the service, as the generated code numbers them.
    static constexpr int kGetDocument = 0;
    static constexpr int kRunQuery = 1;
    // An app never sends a read or listener request the host cannot have read: two such requests in a
    // minute come from a client that sends them on purpose. Each may have cost the host gRPC's 4 MB,
    // and an address's first ones are read before it is turned away.
    static constexpr int kUnreadableReads = 2;
    static constexpr std::chrono::seconds kUnreadableWindow{60};
    // A turned-away client waits this long for each refusal, a few calls a second from one that
    // keeps eight in flight; the holds are bounded so that they cost little (each holds at most
    // gRPC's stream window of the request, 64 KiB).
    static constexpr std::chrono::seconds kTurnedAwayPause{2};
    static constexpr size_t kTurnedAwayHeldPerKey = 16;
    static constexpr size_t kTurnedAwayHeld = 1024;

    template <class Request, class Reply>
    using Answer = std::function<grpc::Status(const grpc::ServerContextBase&, const Request&, Reply*)>;

    // One one-shot read: refused before its request is read when its caller is turned away; else
    // its request is read, checked and queued, and answered with what `answer` returns.
    template <class Request, class Reply>
    class ReadCall final : public grpc::ServerBidiReactor<Request, Reply> {
    public:
        ReadCall(DocumentsService& service, grpc::CallbackServerContext* context,
                 const Answer<Request, Reply>& answer)
            : service_(service), context_(*context), answer_(answer),
              key_(limitKeyOf(service.accounts_, *context, service.options_.trustedNetworks)) {
            if (service_.unreadable_.full(key_)) {
                service_.turnedAway_.hold(
                    key_, [this] { this->Finish(kTurnedAway); }, &held_);
                return;
            }
            if (service_.reading_.enter(
                    key_, [this] { read(); }, &waiting_) == ReadingTurns::Entry::Full)
                this->Finish(kAddressFull);
        }

        void OnReadDone(bool ok) override {
            service_.reading_.leave(key_);
            if (!ok || request_.ByteSizeLong() > kMaxReadRequestBytes) {
                (void)service_.unreadable_.take(key_);
                this->Finish(ok ? kOversizedRead : kUnreadRequest);
                return;
            }
            const std::string token = sessionToken(context_).value_or(std::string());
            switch (service_.reads_.enter(key_, token, [this] {
                const grpc::Status status = answer_(context_, request_, &reply_);
                if (status.ok())
                    this->StartWriteAndFinish(&reply_, grpc::WriteOptions(), status);
                else
                    this->Finish(status);
            })) {
            case ReadQueue::Entry::Queued:
                break;
            case ReadQueue::Entry::QueueFull:
                this->Finish({grpc::StatusCode::RESOURCE_EXHAUSTED,
                              "Too many reads are waiting; try again in a moment."});
                break;
            case ReadQueue::Entry::AddressFull:
                this->Finish(kAddressFull);
                break;
            case ReadQueue::Entry::SessionFull:
                this->Finish({grpc::StatusCode::RESOURCE_EXHAUSTED,
                              "Too many reads are waiting from one session; try again in a moment."});
                break;
            case ReadQueue::Entry::Stopped:
                this->Finish({grpc::StatusCode::UNAVAILABLE, "The host is shutting down."});
                break;
            }
        }

        // A held refusal is answered at once, and a call waiting for its turn to be read; a call
        // being read or queued is answered as that ends.
        void OnCancel() override {
            if (const uint64_t held = held_.load(); held != 0)
                service_.turnedAway_.release(held);
            if (waiting_ != 0 && service_.reading_.drop(key_, waiting_))
                this->Finish(grpc::Status::CANCELLED);
        }
        void OnDone() override { delete this; }

    private:
        // Its turn to be read: a caller turned away meanwhile is refused unread, and hands the
        // turn on.
        void read() {
            if (service_.unreadable_.full(key_)) {
                service_.reading_.leave(key_);
                service_.turnedAway_.hold(
                    key_, [this] { this->Finish(kTurnedAway); }, &held_);
                return;
            }
            this->StartRead(&request_);
        }

        DocumentsService& service_;
        const grpc::CallbackServerContext& context_;
        const Answer<Request, Reply>& answer_;
        const std::string key_;
        std::atomic<uint64_t> held_ = 0; // its refusal's, while held
        uint64_t waiting_ = 0;           // its place while it waits for its turn to be read
        Request request_;
        Reply reply_;
    };

    // Serves the method at `index` as a stream of one request answered by `answer`.
    template <class Request, class Reply> void streamRead(int index, Answer<Request, Reply> answer) {
        auto handler = [this, answer = std::move(answer)](
                           grpc::CallbackServerContext* context) -> grpc::ServerBidiReactor<Request, Reply>* {
            return new ReadCall<Request, Reply>(*this, context, answer);
        };
        // A callback method first, then a streamed one: the second keeps the first's API.
        MarkMethodCallback(index, new grpc::internal::CallbackBidiHandler<Request, Reply>(handler));
        MarkMethodStreamed(index, new grpc::internal::CallbackBidiHandler<Request, Reply>(handler));
    }

    // Streams each queue is ready to take at once; one more is asked for as each arrives.
    static constexpr int kWaitingPerQueue = 64;

    grpc::Status document(const grpc::ServerContextBase& context, const pb::DocumentRequest* request,
                          pb::DocumentReply* reply) {
        const auto uid = reader(accounts_, context);
        if (!uid)
            return kRefusedSession;
        if (!docs::isDocumentPath(request->path()))
            return {grpc::StatusCode::INVALID_ARGUMENT,
                    "Invalid document path: \"" + clipped(request->path()) + "\""};
        if (auto refusal = documentRefusal(store_, *uid, request->path()))
            return refusedRead(*refusal);
        backend::Status status;
        auto data = store_.get(request->path(), &status);
        if (!status.ok())
            return {grpc::StatusCode::INTERNAL, status.error};
        reply->set_exists(data.has_value());
        if (data)
            reply->set_data(encode(*data));
        return grpc::Status::OK;
    }

    grpc::Status query(const grpc::ServerContextBase& context, const pb::QueryRequest* request,
                       pb::QueryReply* reply) {
        const auto uid = reader(accounts_, context);
        if (!uid)
            return kRefusedSession;
        std::string error;
        auto query = toQuery(request->query(), &error);
        if (!query)
            return {grpc::StatusCode::INVALID_ARGUMENT, error};
        if (auto refusal = queryRefusal(store_, *uid, request->query()))
            return refusedRead(*refusal);
        backend::Status status;
        const auto documents = store_.query(*query, &status);
        if (!status.ok())
            return {grpc::StatusCode::INTERNAL, status.error};
        for (const auto& d : documents) {
            auto* out = reply->add_documents();
            out->set_path(d.path);
            out->set_data(encode(d.data));
        }
        return grpc::Status::OK;
    }

    backend::Accounts& accounts_;
    backend::Store& store_;
    MemoryGiveBack memory_; // before the hub, whose last removals ask it
    ListenHub hub_;
    ListenCounters& counters_;
    const ServerOptions options_;
    StreamCounts streams_;
    const std::shared_ptr<SessionStreams> sessions_ = std::make_shared<SessionStreams>();
    WriteTurns largeWrites_{options_.largeWriteBudget, options_.largeWriteTurn};
    // Callers' read and listener requests that could not be read or were over the bound.
    AddressLimits unreadable_;
    HeldRefusals turnedAway_{kTurnedAwayPause, kTurnedAwayHeldPerKey, kTurnedAwayHeld};
    // One request read at a time per caller, its others waiting as many as the read queue would
    // take: a caller's requests of gRPC's 4 MB are read one after another, not all at once.
    ReadingTurns reading_{1, kReadPlacesPerAddress};
    const ListenShared shared_;
    ReadQueue reads_{kReadPlaces, kReadPlacesPerAddress, kReadPlacesPerSession, kReadKeptPlaces,
                     kReadThreads}; // last: reads use the rest
};

} // namespace

std::unique_ptr<QueuedService> documentsService(backend::Host& host, const ServerOptions& options,
                                                ListenCounters& counters, AsyncQueues& queues) {
    return std::make_unique<DocumentsService>(host, options, counters, queues);
}

} // namespace net
