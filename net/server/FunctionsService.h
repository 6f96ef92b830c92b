#pragma once
// The functions service: a signed-in or anonymous caller's call to one of the host's functions.

#include "backend/Host.h"

#include <grpcpp/impl/service_type.h>

#include <memory>

namespace net {

[[nodiscard]] std::unique_ptr<grpc::Service> functionsService(backend::Host& host);

} // namespace net
