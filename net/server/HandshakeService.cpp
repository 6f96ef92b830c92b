#include "net/server/HandshakeService.h"

#include "net/Wire.h"
#include "net/proto/handshake.grpc.pb.h"

namespace net {

namespace {

namespace pb = lexaro::net;

// Answers with the host's protocol. A client speaking another one is counted, not logged on the
// spot, so that a crowd of old apps retrying, or junk handshakes, do not flood the log.
class HandshakeService final : public pb::Handshake::CallbackService {
public:
    explicit HandshakeService(Activity& activity) : activity_(activity) {}

    grpc::ServerUnaryReactor* Hello(grpc::CallbackServerContext* context, const pb::Protocol* request,
                                    pb::Protocol* reply) override {
        reply->set_version(kProtocolVersion);
        if (request->version() != kProtocolVersion)
            activity_.versionMismatch(request->version());
        auto* reactor = context->DefaultReactor();
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }

private:
    Activity& activity_;
};

} // namespace

std::unique_ptr<grpc::Service> handshakeService(Activity& activity) {
    return std::make_unique<HandshakeService>(activity);
}

} // namespace net
