#pragma once
// What a callable function is given and answers: the caller's context, the result or its error
// with a canonical code. The registry that dispatches calls (backend/functions) and the parts of the
// host that answer them share these, so that neither includes the other.

#include "docmodel/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace backend {

// The canonical status codes, numbered as gRPC numbers them.
enum class Code {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

// The largest call payload, as encoded: far above anything a real game sends (a whole game's played
// words included), and the same for callers over the network.
inline constexpr size_t kMaxPayloadBytes = size_t{256} * 1024;

struct CallError {
    Code code = Code::Internal;
    std::string message;
    docs::Value details;
};

struct CallResult {
    docs::Value data;
    std::optional<CallError> error;
    [[nodiscard]] static CallResult ok(docs::Value data) { return CallResult{std::move(data), std::nullopt}; }
    [[nodiscard]] static CallResult fail(Code code, std::string message, docs::Value details = {}) {
        return CallResult{{}, CallError{code, std::move(message), std::move(details)}};
    }
};

struct CallContext {
    std::string uid; // empty when the caller is not signed in
};

// A call's data: a map, a list (the empty list) or nothing at all.
using Handler = std::function<CallResult(const CallContext& context, const std::optional<docs::Value>& data)>;
// Receives a call's answer exactly once.
using Reply = std::function<void(CallResult)>;
// A handler that answers later through `reply`, possibly on another thread (a writer that groups calls).
using AsyncHandler =
    std::function<void(const CallContext& context, const std::optional<docs::Value>& data, Reply reply)>;

// Set on a thread while it answers many calls in a row (a group of words): whoever sends the
// replies then hands each to a thread of its own, so that this one goes back to its work. A reply
// given with none set is sent by the thread that gives it.
class AnsweringMany {
public:
    explicit AnsweringMany(bool many) : was_(now()) { now() = many; }
    ~AnsweringMany() { now() = was_; }
    AnsweringMany(const AnsweringMany&) = delete;
    AnsweringMany& operator=(const AnsweringMany&) = delete;
    [[nodiscard]] static bool here() { return now(); }

private:
    static bool& now() {
        thread_local bool many = false;
        return many;
    }
    bool was_;
};

} // namespace backend
