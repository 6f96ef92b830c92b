/*
 * Runs named functions from the host's function registry on a one-thread pool, stamped with the
 * uid of the user signed in when invoke() is called, and posts the result or error back through a
 * MainThreadPoster. Data that is neither a map, a list nor absent is refused at once with an
 * InvalidArgument error, also through the poster.
 */
#include "platform/local/LocalFunctions.h"

#include "backend/functions/Functions.h"
#include "platform/AuthService.h"
#include "platform/MainThread.h"

namespace platform {

LocalFunctions::LocalFunctions(const backend::FunctionRegistry& registry, AuthService& auth)
    : registry_(registry), auth_(auth), poster_(std::make_shared<MainThreadPoster>()) {
    // One thread keeps calls strictly in the order they were started, and an expiry of -1 keeps
    // that thread alive between calls.
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(-1);
}

// Closing the poster first keeps answers from calls finishing during the wait from being
// delivered; clear() drops calls not yet begun, then the running one is waited for.
LocalFunctions::~LocalFunctions() {
    poster_->close();
    worker_.clear();
    worker_.waitForDone();
}

void LocalFunctions::invoke(const QString& name, const std::optional<docs::Value>& data,
                            CallCompletion completion) {
    auto poster = poster_;
    // For example a plain number or string as data is refused here and never reaches the worker.
    const bool sendable = !data || data->map() || data->list();
    if (!sendable) {
        poster->post([completion] {
            completion({}, CallableError{kFunctionsErrorDomain,
                                         int(backend::Code::InvalidArgument),
                                         QStringLiteral("Data must be a map, a list or nothing."),
                                         {}});
        });
        return;
    }
    backend::CallContext context;
    if (auto user = auth_.currentUser())
        context.uid = user->uid.toStdString();
    // Captured by reference: the registry must outlive this object, and the destructor waits for
    // the running call before returning.
    const backend::FunctionRegistry& registry = registry_;
    worker_.start([&registry, poster, completion, name = name.toStdString(), context, data] {
        backend::CallResult result = registry.call(name, context, data);
        poster->post([completion, result = std::move(result)] {
            if (!completion)
                return;
            if (result.error) {
                completion({}, CallableError{kFunctionsErrorDomain, int(result.error->code),
                                             QString::fromStdString(result.error->message),
                                             result.error->details});
                return;
            }
            completion(result.data, std::nullopt);
        });
    });
}

} // namespace platform
