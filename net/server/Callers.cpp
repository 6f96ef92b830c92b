#include "net/server/Callers.h"

#include "net/Wire.h"

namespace net {

std::optional<std::string> sessionToken(const grpc::ServerContextBase& context) {
    const auto& metadata = context.client_metadata();
    auto it = metadata.find(kSessionKey);
    if (it == metadata.end())
        return std::nullopt;
    return std::string(it->second.data(), it->second.size());
}

Caller identify(backend::Accounts& accounts, const grpc::ServerContextBase& context) {
    Caller caller;
    caller.token = sessionToken(context);
    if (!caller.token)
        return caller;
    caller.account = accounts.resumeSession(*caller.token);
    if (!caller.account || caller.account->disabled) {
        caller.account.reset();
        caller.refused = true;
    }
    return caller;
}

std::optional<std::string> reader(backend::Accounts& accounts, const grpc::ServerContextBase& context) {
    const Caller caller = identify(accounts, context);
    if (!caller.account)
        return std::nullopt;
    return caller.account->uid;
}

grpc::Status refusedRead(const std::string& reason) {
    return {grpc::StatusCode::PERMISSION_DENIED, reason};
}

} // namespace net
