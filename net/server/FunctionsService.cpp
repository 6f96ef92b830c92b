#include "net/server/FunctionsService.h"

#include "net/Wire.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/Callers.h"
#include "net/server/JobThread.h"

namespace net {

namespace {

namespace pb = lexaro::net;

// Longer than any function's name, so that an unknown one's error never quotes a flood.
constexpr size_t kLongestFunctionName = 40;

// A call is answered when its function answers, which may be later and on another thread (a writer
// that groups calls); no gRPC thread waits for it.
class FunctionsService final : public pb::Functions::CallbackService {
public:
    explicit FunctionsService(backend::Host& host) : host_(host) {}

    grpc::ServerUnaryReactor* Call(grpc::CallbackServerContext* context, const pb::CallRequest* request,
                                   pb::CallReply* reply) override {
        auto* reactor = context->DefaultReactor();
        const Caller caller = identify(host_.accounts(), *context);
        if (caller.refused) {
            reactor->Finish(kRefusedSession);
            return reactor;
        }
        backend::CallContext call;
        if (caller.account)
            call.uid = caller.account->uid;
        if (request->name().size() > kLongestFunctionName) {
            reply->set_code(int(backend::Code::NotFound));
            reply->set_message("No function named " + clipped(request->name()));
            reactor->Finish(grpc::Status::OK);
            return reactor;
        }
        std::optional<docs::Value> data;
        if (request->has_data()) {
            data = decode(request->data());
            if (!data || !(data->map() || data->list())) {
                reactor->Finish(
                    {grpc::StatusCode::INVALID_ARGUMENT, "Data must be a map, a list or nothing."});
                return reactor;
            }
        }
        host_.functions().callAsync(request->name(), call, data,
                                    [this, reactor, reply](const backend::CallResult& result) {
                                        fill(reply, result);
                                        finisher_.post([reactor] { reactor->Finish(grpc::Status::OK); });
                                    });
        return reactor;
    }

private:
    static void fill(pb::CallReply* reply, const backend::CallResult& result) {
        if (result.error) {
            reply->set_code(int(result.error->code));
            reply->set_message(result.error->message);
            if (!result.error->details.isNull())
                reply->set_details(encode(result.error->details));
        } else {
            reply->set_data(encode(result.data));
        }
    }

    backend::Host& host_;
    // Finishing a call writes the reply to the client's socket there and then: the thread that
    // answers (the word writer, for a whole group of words) goes back to its work at once instead
    // of making one system call after another for its callers.
    JobThread finisher_;
};

} // namespace

std::unique_ptr<grpc::Service> functionsService(backend::Host& host) {
    return std::make_unique<FunctionsService>(host);
}

} // namespace net
