#pragma once
// The app's callable-functions client over the local host's function registry. Each call runs on
// a worker thread, one at a time in call order; the answer comes back on the main thread. The
// caller's uid is the AuthService's current user when the call is made, never anything in the data.

#include "platform/CallableFunctions.h"

#include <QThreadPool>
#include <memory>

namespace backend {
class FunctionRegistry;
}

namespace platform {

class AuthService;
class MainThreadPoster;

class LocalFunctions final : public CallableFunctions {
public:
    // Both must outlive this object. Create on the main thread.
    LocalFunctions(const backend::FunctionRegistry& registry, AuthService& auth);
    // Waits for the call in progress; answers not yet delivered are dropped.
    ~LocalFunctions() override;

    void invoke(const QString& name, const std::optional<docs::Value>& data,
                CallCompletion completion) override;

private:
    const backend::FunctionRegistry& registry_;
    AuthService& auth_;
    std::shared_ptr<MainThreadPoster> poster_;
    QThreadPool worker_;
};

} // namespace platform
