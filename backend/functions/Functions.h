#pragma once
// Callable server functions: a registry of named handlers. The caller's identity comes from the
// authentication layer in CallContext, never from the payload.

#include "backend/calls/Calls.h"
#include "docmodel/Value.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace backend {

// Filled once at start-up, then only read: call() may run on any thread.
class FunctionRegistry {
public:
    void add(const std::string& name, Handler handler);
    void addAsync(const std::string& name, AsyncHandler handler) { handlers_[name] = std::move(handler); }
    [[nodiscard]] bool has(const std::string& name) const { return handlers_.count(name) != 0; }
    // Unknown names answer NotFound; a payload over kMaxPayloadBytes answers InvalidArgument; a
    // handler that throws answers Internal. Waits for a handler that answers later.
    [[nodiscard]] CallResult call(const std::string& name, const CallContext& context,
                                  const std::optional<docs::Value>& data) const;
    // As call(), but answers through `reply`: at once for most handlers, later and on another thread
    // for those added with addAsync.
    void callAsync(const std::string& name, const CallContext& context,
                   const std::optional<docs::Value>& data, Reply reply) const;

private:
    std::map<std::string, AsyncHandler> handlers_;
};

} // namespace backend
