/*
 * Runs a registered handler by name, turning an unknown name, an oversized payload or a thrown
 * exception into a failed result.
 */
#include "backend/Functions.h"

#include "docmodel/Json.h"

#include <exception>

namespace backend {

CallResult FunctionRegistry::call(const std::string& name, const CallContext& context,
                                  const std::optional<docs::Value>& data) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end())
        return CallResult::fail(Code::NotFound, "No function named " + name);
    // The limit applies to the payload's JSON text, encoded here once; a call without data skips
    // the check.
    if (data && docs::toJson(*data).size() > kMaxPayloadBytes)
        return CallResult::fail(Code::InvalidArgument, "The payload is larger than 256 KiB");
    try {
        return it->second(context, data);
    } catch (const std::exception&) {
        // The exception's own message never reaches the caller.
        return CallResult::fail(Code::Internal, "INTERNAL");
    }
}

} // namespace backend
