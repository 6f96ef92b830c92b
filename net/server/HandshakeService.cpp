#include "net/server/HandshakeService.h"

#include "net/Wire.h"
#include "net/proto/handshake.grpc.pb.h"
#include "net/server/AddressLimits.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace net {

namespace {

namespace pb = lexaro::net;

// Answers with the host's protocol. A client speaking another one is said in one log line per
// protocol, so that a crowd of old apps retrying does not flood the log.
class HandshakeService final : public pb::Handshake::CallbackService {
public:
    explicit HandshakeService(const backend::Log& log) : log_(log) {}

    grpc::ServerUnaryReactor* Hello(grpc::CallbackServerContext* context, const pb::Protocol* request,
                                    pb::Protocol* reply) override {
        reply->set_version(kProtocolVersion);
        if (request->version() != kProtocolVersion && firstMismatch(request->version()))
            log_.warning(backend::LogTopic::Net,
                         "version mismatch: a client at " + peerAddress(context->peer()) +
                             " speaks protocol " + std::to_string(request->version()) + ", this host " +
                             std::to_string(kProtocolVersion) + " (" +
                             (request->version() > kProtocolVersion ? "the host needs updating"
                                                                    : "the app needs updating") +
                             ")");
        auto* reactor = context->DefaultReactor();
        reactor->Finish(grpc::Status::OK);
        return reactor;
    }

private:
    // Remembers at most kMaxLogged protocols; any beyond them are not logged.
    bool firstMismatch(uint32_t version) {
        std::lock_guard lock(mutex_);
        if (logged_.size() >= kMaxLogged ||
            std::find(logged_.begin(), logged_.end(), version) != logged_.end())
            return false;
        logged_.push_back(version);
        return true;
    }

    static constexpr size_t kMaxLogged = 16;
    const backend::Log& log_;
    std::mutex mutex_;
    std::vector<uint32_t> logged_;
};

} // namespace

std::unique_ptr<grpc::Service> handshakeService(const backend::Log& log) {
    return std::make_unique<HandshakeService>(log);
}

} // namespace net
