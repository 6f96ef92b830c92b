#include "net/server/DocumentsService.h"

#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/Callers.h"
#include "net/server/ReadRules.h"

namespace net {

namespace {

namespace pb = lexaro::net;

// Every call runs to its end on the gRPC thread it arrived on: one-shot reads answer at once, and a
// Listen stream's results are written as gRPC makes room for them.
class DocumentsService final
    : public pb::Documents::WithCallbackMethod_GetDocument<pb::Documents::WithCallbackMethod_RunQuery<
          pb::Documents::WithRawCallbackMethod_Listen<pb::Documents::Service>>> {
public:
    DocumentsService(backend::Host& host, const ServerOptions& options, ListenCounters& counters)
        : accounts_(host.accounts()), store_(host.store()), hub_(host.store()), counters_(counters),
          options_(options), streams_(options_, memory_) {}

    grpc::ServerUnaryReactor* GetDocument(grpc::CallbackServerContext* context,
                                          const pb::DocumentRequest* request,
                                          pb::DocumentReply* reply) override {
        auto* reactor = context->DefaultReactor();
        reactor->Finish(document(*context, request, reply));
        return reactor;
    }

    grpc::ServerUnaryReactor* RunQuery(grpc::CallbackServerContext* context, const pb::QueryRequest* request,
                                       pb::QueryReply* reply) override {
        auto* reactor = context->DefaultReactor();
        reactor->Finish(query(*context, request, reply));
        return reactor;
    }

    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>*
    Listen(grpc::CallbackServerContext* context) override {
        return openListenStream(hub_, counters_, accounts_, store_, streams_, options_, *context);
    }

private:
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
    ListenHub hub_;
    ListenCounters& counters_;
    const ServerOptions options_;
    MemoryGiveBack memory_;
    StreamCounts streams_;
};

} // namespace

std::unique_ptr<grpc::Service> documentsService(backend::Host& host, const ServerOptions& options,
                                                ListenCounters& counters) {
    return std::make_unique<DocumentsService>(host, options, counters);
}

} // namespace net
