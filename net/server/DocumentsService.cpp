#include "net/server/DocumentsService.h"

#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"
#include "net/server/ReadQueue.h"
#include "net/server/ReadRules.h"

namespace net {

namespace {

namespace pb = lexaro::net;

// One-shot reads arrive on gRPC's callback pollers and are read and answered on the read queue's
// threads, so that no poller waits on the disk. Listen streams arrive on the async queues, and
// their results are written as gRPC makes room for them.
class DocumentsService final
    : public pb::Documents::WithCallbackMethod_GetDocument<pb::Documents::WithCallbackMethod_RunQuery<
          pb::Documents::WithRawMethod_Listen<pb::Documents::Service>>>,
      public QueuedService {
public:
    DocumentsService(backend::Host& host, const ServerOptions& options, ListenCounters& counters,
                     AsyncQueues& queues)
        : accounts_(host.accounts()), store_(host.store()), hub_(host.store(), &memory_), counters_(counters),
          options_(options), streams_(options_, memory_, hub_.usage()),
          shared_{hub_,
                  counters_,
                  accounts_,
                  store_,
                  streams_,
                  *sessions_,
                  options_,
                  queues,
                  largeWrites_,
                  [this](grpc::ServerContext* context,
                         grpc::ServerAsyncReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>* stream,
                         grpc::ServerCompletionQueue* queue,
                         void* tag) { RequestListen(context, stream, queue, queue, tag); }} {
        queues.every(options_.largeWriteTurn / 4, [this] { largeWrites_.expire(); });
        // The accounts keep the callback for good: it holds what it needs.
        accounts_.onSessionEnded(
            [sessions = sessions_](const std::string& tokenHash) { sessions->ended(tokenHash); });
    }

    grpc::Service* service() override { return this; }
    void serve() override {
        for (const auto& queue : shared_.queues.queues())
            for (int i = 0; i < kWaitingPerQueue; ++i)
                awaitListenStream(shared_, queue.get());
    }

    grpc::ServerUnaryReactor* GetDocument(grpc::CallbackServerContext* context,
                                          const pb::DocumentRequest* request,
                                          pb::DocumentReply* reply) override {
        return readLater(context, *request,
                         [this, context, request, reply] { return document(*context, request, reply); });
    }

    grpc::ServerUnaryReactor* RunQuery(grpc::CallbackServerContext* context, const pb::QueryRequest* request,
                                       pb::QueryReply* reply) override {
        return readLater(context, *request,
                         [this, context, request, reply] { return query(*context, request, reply); });
    }

private:
    // Answers the call with what `read` returns, on a thread of the read queue, or at once when the
    // request is larger than any the app sends or the queue turns it away.
    template <class Read>
    grpc::ServerUnaryReactor* readLater(grpc::CallbackServerContext* context,
                                        const google::protobuf::MessageLite& request, Read read) {
        auto* reactor = context->DefaultReactor();
        if (request.ByteSizeLong() > kMaxReadRequestBytes) {
            reactor->Finish(kOversizedRead);
            return reactor;
        }
        const std::string token = sessionToken(*context).value_or(std::string());
        const std::string key = limitKeyOf(accounts_, *context, options_.trustedNetworks);
        switch (reads_.enter(key, token, [reactor, read] { reactor->Finish(read()); })) {
        case ReadQueue::Entry::Queued:
            break;
        case ReadQueue::Entry::QueueFull:
            reactor->Finish(
                {grpc::StatusCode::RESOURCE_EXHAUSTED, "Too many reads are waiting; try again in a moment."});
            break;
        case ReadQueue::Entry::AddressFull:
            reactor->Finish({grpc::StatusCode::RESOURCE_EXHAUSTED,
                             "Too many reads are waiting from one address; try again in a moment."});
            break;
        case ReadQueue::Entry::SessionFull:
            reactor->Finish({grpc::StatusCode::RESOURCE_EXHAUSTED,
                             "Too many reads are waiting from one session; try again in a moment."});
            break;
        case ReadQueue::Entry::Stopped:
            reactor->Finish({grpc::StatusCode::UNAVAILABLE, "The host is shutting down."});
            break;
        }
        return reactor;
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
