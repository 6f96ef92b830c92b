/*
 * Reads the session token from a call's metadata and resolves it to an account. The results serve
 * two purposes: refusing reads without a valid session, and choosing the key that per-address
 * limits count a call under.
 */
#include "net/server/Callers.h"

#include "net/Wire.h"
#include "net/server/AddressLimits.h"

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
    // A token that resumes no account, or resumes a disabled one, is kept but leaves the caller
    // refused and without an account.
    if (!caller.account || caller.account->disabled) {
        caller.account.reset();
        caller.refused = true;
    }
    return caller;
}

std::string limitKeyOf(backend::Accounts& accounts, const grpc::ServerContextBase& context,
                       const std::vector<std::string>& trustedNetworks) {
    const std::string peer = context.peer();
    // Outside the trusted networks the session is never looked up, and the address alone is the
    // key.
    if (!fromTrustedNetwork(peer, trustedNetworks))
        return peerAddress(peer);
    const Caller caller = identify(accounts, context);
    // No token gives None; a token that resumed an account gives Valid; a refused token gives
    // NotValid.
    const SessionSeen seen = !caller.token    ? SessionSeen::None
                             : caller.account ? SessionSeen::Valid
                                              : SessionSeen::NotValid;
    return limitKey(peer, caller.token.value_or(std::string()), seen, trustedNetworks);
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
