/*
 * Dispatches named calls. add wraps a synchronous Handler into the asynchronous form that
 * handlers_ stores. callAsync looks the name up, refuses oversized payloads and lets the reply
 * fire only once. call blocks on a promise until that reply arrives.
 */
#include "backend/functions/Functions.h"

#include "docmodel/Json.h"

#include <atomic>
#include <exception>
#include <future>
#include <memory>

namespace backend {

void FunctionRegistry::add(const std::string& name, Handler handler) {
    // The wrapped handler answers through the reply before the wrapper returns.
    handlers_[name] = [handler = std::move(handler)](const CallContext& context,
                                                     const std::optional<docs::Value>& data,
                                                     const Reply& reply) { reply(handler(context, data)); };
}

CallResult FunctionRegistry::call(const std::string& name, const CallContext& context,
                                  const std::optional<docs::Value>& data) const {
    std::promise<CallResult> answered;
    std::future<CallResult> answer = answered.get_future();
    callAsync(name, context, data, [&answered](CallResult result) { answered.set_value(std::move(result)); });
    // Blocks until the reply runs; for a handler added with addAsync that may happen on another
    // thread.
    return answer.get();
}

void FunctionRegistry::callAsync(const std::string& name, const CallContext& context,
                                 const std::optional<docs::Value>& data, Reply reply) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end())
        return reply(CallResult::fail(Code::NotFound, "No function named " + name));
    // The size is measured on the JSON encoding of the data, so no data at all is never refused
    // here.
    if (data && docs::toJson(*data).size() > kMaxPayloadBytes)
        return reply(CallResult::fail(Code::InvalidArgument, "The payload is larger than 256 KiB"));
    // One answer per call, even from a handler that throws after answering.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // The handler receives copies of once; the shared flag keeps every copy in agreement.
    Reply once = [answered, reply = std::move(reply)](CallResult result) {
        if (!answered->exchange(true))
            reply(std::move(result));
    };
    try {
        it->second(context, data, once);
    } catch (const std::exception&) {
        // Only std::exception is caught, and its text is replaced by a fixed message.
        once(CallResult::fail(Code::Internal, "INTERNAL"));
    }
}

} // namespace backend
