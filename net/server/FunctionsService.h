#pragma once
// The functions service: a signed-in or anonymous caller's call to one of the host's functions.

#include "backend/Host.h"

#include <grpcpp/grpcpp.h>

#include <memory>

namespace net {

// The service and the queues its calls arrive on, with their threads.
class QueuedService {
public:
    virtual ~QueuedService() = default;
    [[nodiscard]] virtual grpc::Service* service() = 0;
    // Before the server is built.
    virtual void addQueues(grpc::ServerBuilder& builder) = 0;
    // After it has started.
    virtual void serve() = 0;
    // Before the server shuts down: no more calls are asked for.
    virtual void close() = 0;
    // After the server has shut down.
    virtual void stop() = 0;
};

[[nodiscard]] std::unique_ptr<QueuedService> functionsService(backend::Host& host);

} // namespace net
