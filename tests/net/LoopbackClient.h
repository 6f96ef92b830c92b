#pragma once
// A bare gRPC client of a network host on a loopback port, as a hostile or a test client talks to it.

#include "net/Wire.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/proto/documents.pb.h"

#include <grpcpp/grpcpp.h>
#include <memory>
#include <string>
#include <string_view>

namespace tests {

// The loopback port a host names in its start line on standard error, or 0 before that line.
inline int listeningPort(std::string_view log) {
    constexpr std::string_view kListening = "listening on 127.0.0.1:";
    const size_t at = log.find(kListening);
    if (at == std::string_view::npos)
        return 0;
    int port = 0;
    for (size_t i = at + kListening.size(); i < log.size() && log[i] >= '0' && log[i] <= '9'; ++i)
        port = port * 10 + (log[i] - '0');
    return port;
}

inline std::shared_ptr<grpc::Channel> loopbackChannel(int port) {
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
}

// A new anonymous account's reply; error -1 when the call itself failed.
inline lexaro::net::AuthReply signInAnonymously(int port) {
    grpc::ClientContext context;
    lexaro::net::AuthReply reply;
    if (!lexaro::net::Accounts::NewStub(loopbackChannel(port))
             ->SignInAnonymously(&context, lexaro::net::Empty(), &reply)
             .ok())
        reply.set_error(-1);
    return reply;
}

// Signs the session out, so that its token is one the host no longer honours.
inline bool endSession(int port, const std::string& token) {
    grpc::ClientContext context;
    context.AddMetadata(net::kSessionKey, token);
    lexaro::net::AuthReply ignored;
    return lexaro::net::Accounts::NewStub(loopbackChannel(port))
        ->SignOut(&context, lexaro::net::Empty(), &ignored)
        .ok();
}

// A listener's query result as the host meant it, unpacked when it came compressed; empty when it
// cannot be read.
inline lexaro::net::QueryChange queryOf(const lexaro::net::ListenResponse& response) {
    if (response.query().packed().empty())
        return response.query();
    lexaro::net::QueryChange unpacked;
    if (!unpacked.ParseFromString(net::inflated(response.query().packed()).value_or(std::string())))
        unpacked.Clear();
    return unpacked;
}

} // namespace tests
