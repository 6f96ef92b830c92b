#pragma once
// The functions service: a signed-in or anonymous caller's call to one of the host's functions.

#include "backend/Host.h"
#include "net/server/AsyncQueues.h"

#include <memory>

namespace net {

[[nodiscard]] std::unique_ptr<QueuedService> functionsService(backend::Host& host, AsyncQueues& queues);

} // namespace net
