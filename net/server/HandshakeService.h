#pragma once
// The handshake service: the protocol the host speaks.

#include "backend/base/Log.h"

#include <grpcpp/impl/service_type.h>

#include <memory>

namespace net {

[[nodiscard]] std::unique_ptr<grpc::Service> handshakeService(const backend::Log& log);

} // namespace net
