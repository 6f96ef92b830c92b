#pragma once
// The app's callable-functions client over a network game host. Calls run concurrently; each
// answer comes back on the main thread. The call carries the session of the moment it is made; a
// call the host cannot be reached for fails with the unavailable code (14).

#include "platform/CallableFunctions.h"

#include <memory>

namespace platform {

class MainThreadPoster;
class NetConnection;
class UnaryCalls;

class NetFunctions final : public CallableFunctions {
public:
    // Create on the main thread.
    explicit NetFunctions(std::shared_ptr<NetConnection> connection);
    // Calls under way are cancelled and answers not yet delivered are dropped.
    ~NetFunctions() override;

    void invoke(const QString& name, const std::optional<docs::Value>& data,
                CallCompletion completion) override;

private:
    struct Stub;
    std::shared_ptr<NetConnection> connection_;
    std::unique_ptr<Stub> stub_;
    std::shared_ptr<MainThreadPoster> poster_;
    std::unique_ptr<UnaryCalls> calls_;
};

} // namespace platform
