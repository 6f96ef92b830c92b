#include "net/server/DocumentsService.h"

#include "docmodel/Path.h"
#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/Callers.h"
#include "net/server/ReadRules.h"

namespace net {

namespace {

namespace pb = lexaro::net;

class DocumentsService final : public pb::Documents::WithRawCallbackMethod_Listen<pb::Documents::Service> {
public:
    DocumentsService(backend::Host& host, const ServerOptions& options, ListenCounters& counters)
        : accounts_(host.accounts()), store_(host.store()), hub_(host.store()), counters_(counters),
          options_(options), streams_(options_) {}

    grpc::Status GetDocument(grpc::ServerContext* context, const pb::DocumentRequest* request,
                             pb::DocumentReply* reply) override {
        const auto uid = reader(accounts_, *context);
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

    grpc::Status RunQuery(grpc::ServerContext* context, const pb::QueryRequest* request,
                          pb::QueryReply* reply) override {
        const auto uid = reader(accounts_, *context);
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

    grpc::ServerBidiReactor<grpc::ByteBuffer, grpc::ByteBuffer>*
    Listen(grpc::CallbackServerContext* context) override {
        return openListenStream(hub_, counters_, accounts_, store_, streams_, options_, *context);
    }

private:
    backend::Accounts& accounts_;
    backend::Store& store_;
    ListenHub hub_;
    ListenCounters& counters_;
    const ServerOptions options_;
    StreamCounts streams_;
};

} // namespace

std::unique_ptr<grpc::Service> documentsService(backend::Host& host, const ServerOptions& options,
                                                ListenCounters& counters) {
    return std::make_unique<DocumentsService>(host, options, counters);
}

} // namespace net
