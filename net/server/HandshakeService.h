#pragma once
// The handshake service: the protocol the host speaks.

#include "net/server/Activity.h"

#include <grpcpp/impl/service_type.h>

#include <memory>

namespace net {

// Clients of another protocol are counted in `activity`, which sums them up once a minute.
[[nodiscard]] std::unique_ptr<grpc::Service> handshakeService(Activity& activity);

} // namespace net
