#pragma once
// The functions service: a signed-in or anonymous caller's call to one of the host's functions.

#include "backend/Host.h"
#include "net/server/AsyncQueues.h"
#include "net/server/NetServer.h"

#include <memory>

namespace net {

[[nodiscard]] std::unique_ptr<QueuedService>
functionsService(backend::Host& host, const ServerOptions& options, AsyncQueues& queues);

} // namespace net
