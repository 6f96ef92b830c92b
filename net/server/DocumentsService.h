#pragma once
// The documents service: one-shot reads and queries, and the Listen streams, each checked against
// the caller's session and the read rules.

#include "backend/Host.h"
#include "net/server/AsyncQueues.h"
#include "net/server/ListenStream.h"
#include "net/server/NetServer.h"

#include <grpcpp/impl/service_type.h>

#include <memory>

namespace net {

// Counts what its Listen streams send in `counters`, which must outlive it, as must `queues`.
[[nodiscard]] std::unique_ptr<QueuedService> documentsService(backend::Host& host,
                                                              const ServerOptions& options,
                                                              ListenCounters& counters, AsyncQueues& queues);

} // namespace net
