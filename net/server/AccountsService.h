#pragma once
// The accounts service: sign-ins, links, mails and resets, within the per-address limits, with
// password hashing taken by turns.

#include "backend/Host.h"
#include "net/server/HashingTurns.h"
#include "net/server/NetServer.h"

#include <grpcpp/impl/service_type.h>

#include <memory>

namespace net {

// Hashes passwords in turns on `hashing`, which must outlive it.
[[nodiscard]] std::unique_ptr<grpc::Service>
accountsService(backend::Host& host, const ServerOptions& options, HashingTurns& hashing);

} // namespace net
