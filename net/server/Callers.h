#pragma once
// Who makes a call: the session token in its metadata, and the account it resumes.

#include "backend/accounts/Accounts.h"

#include <grpcpp/grpcpp.h>

#include <optional>
#include <string>
#include <vector>

namespace net {

[[nodiscard]] std::optional<std::string> sessionToken(const grpc::ServerContextBase& context);

// The signed-in account of a call: nullopt without a token; an invalid token (unknown, ended,
// forged, or its account disabled) is refused.
struct Caller {
    bool refused = false;
    std::optional<backend::Account> account;
    std::optional<std::string> token;
};

[[nodiscard]] Caller identify(backend::Accounts& accounts, const grpc::ServerContextBase& context);

// The key the per-address limits count the call under (see limitKey): a session from a trusted
// network is checked first, and only one the host honours keys the call.
[[nodiscard]] std::string limitKeyOf(backend::Accounts& accounts, const grpc::ServerContextBase& context,
                                     const std::vector<std::string>& trustedNetworks);

inline const grpc::Status kRefusedSession(grpc::StatusCode::UNAUTHENTICATED,
                                          "The session is not valid; sign in again.");

// The player a documents call reads for: every read needs a valid session, an anonymous one too.
[[nodiscard]] std::optional<std::string> reader(backend::Accounts& accounts,
                                                const grpc::ServerContextBase& context);

[[nodiscard]] grpc::Status refusedRead(const std::string& reason);

// The largest document read, query or listener request the host takes: the app's longest, a query
// of a player's words in a game, takes about a hundred bytes. A larger one is refused unread.
inline constexpr size_t kMaxReadRequestBytes = 1024;
inline const grpc::Status kOversizedRead(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                         "The request is larger than any read the host takes (1 KiB).");
// A read or Listen stream from a caller that sent requests the host does not read (see
// DocumentsService.cpp), refused before its request is read.
inline const grpc::Status kTurnedAway(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                      "Reads from this address sent requests the host does not read; try "
                                      "again in a minute.");

} // namespace net
