/*
 * Sends named function calls to the host as unary gRPC calls and hands each outcome back on the
 * main thread. invoke checks and encodes the data, picks a deadline by function name and runs the
 * call through UnaryCalls. The answer is posted to the main thread, where the gRPC status, then
 * the host's own error code, then the decoded data decide between a value and a CallableError. The
 * poster is shared with every posted task, so it stays alive past this object's destruction.
 */
#include "platform/net/NetFunctions.h"

#include "net/Wire.h"
#include "net/proto/functions.grpc.pb.h"
#include "platform/MainThread.h"
#include "platform/net/NetConnection.h"
#include "platform/net/UnaryCalls.h"

#include <grpcpp/grpcpp.h>

namespace platform {

namespace {
// Longer than any function takes on a working host; a hung host ends in DEADLINE_EXCEEDED.
constexpr auto kCallDeadline = std::chrono::seconds(30);
// A word is worth its points only within its 85-second game: one not answered in 8 s comes back as
// not sent, and the player types it again.
constexpr auto kWordDeadline = std::chrono::seconds(8);
} // namespace

struct NetFunctions::Stub {
    std::unique_ptr<lexaro::net::Functions::Stub> stub;
};

NetFunctions::NetFunctions(std::shared_ptr<NetConnection> connection)
    : connection_(std::move(connection)), stub_(std::make_unique<Stub>()),
      poster_(std::make_shared<MainThreadPoster>()), calls_(std::make_unique<UnaryCalls>(*connection_)) {
    stub_->stub = lexaro::net::Functions::NewStub(connection_->channel());
}

// The poster is closed before the calls are cancelled, so the CANCELLED answers the cancellation
// produces are not delivered.
NetFunctions::~NetFunctions() {
    poster_->close();
    calls_->cancelAll();
}

void NetFunctions::invoke(const QString& name, const std::optional<docs::Value>& data,
                          CallCompletion completion) {
    auto poster = poster_;
    // Any other data is refused without a network call, but still through the poster, so
    // completion never runs inside invoke itself.
    if (data && !data->map() && !data->list()) {
        poster->post([completion] {
            if (completion)
                completion({}, CallableError{kFunctionsErrorDomain,
                                             3,
                                             QStringLiteral("Data must be a map, a list or nothing."),
                                             {}});
        });
        return;
    }
    lexaro::net::CallRequest request;
    request.set_name(name.toStdString());
    if (data) {
        // The flag tells absent data apart from an encoded value, so "nothing" survives the wire.
        request.set_has_data(true);
        request.set_data(net::encode(*data));
    }
    calls_->run<lexaro::net::CallReply>(
        std::move(request),
        UnaryCalls::Options(name == QLatin1String("submitWordThree") ? kWordDeadline : kCallDeadline),
        [stub = stub_->stub.get()](auto* context, auto* req, auto* reply, auto callback) {
            stub->async()->Call(context, req, reply, std::move(callback));
        },
        [poster, completion](const grpc::Status& status, lexaro::net::CallReply& answer) {
            // The reply is moved out at once because it lives in the call, which may be freed once
            // this callback returns.
            poster->post([status, reply = std::make_shared<lexaro::net::CallReply>(std::move(answer)),
                          completion] {
                // A call without a completion still runs; only its answer is ignored.
                if (!completion)
                    return;
                if (!status.ok()) {
                    completion({}, CallableError{kFunctionsErrorDomain,
                                                 int(status.error_code()),
                                                 QString::fromStdString(status.error_message()),
                                                 {}});
                    return;
                }
                // The host reports its own failures with a nonzero code; details that are present
                // but undecodable become an empty value.
                if (reply->code() != 0) {
                    docs::Value details;
                    if (!reply->details().empty())
                        details = net::decode(reply->details()).value_or(docs::Value());
                    completion({},
                               CallableError{kFunctionsErrorDomain, reply->code(),
                                             QString::fromStdString(reply->message()), std::move(details)});
                    return;
                }
                // Data that does not decode is reported as an error rather than as a partial
                // value.
                auto value = net::decode(reply->data());
                if (!value) {
                    completion({}, CallableError{kFunctionsErrorDomain, 13, QStringLiteral("INTERNAL"), {}});
                    return;
                }
                completion(*value, std::nullopt);
            });
        });
}

} // namespace platform
