#pragma once
// The one way the app makes a unary call to a network host: the deadline (waiting for a lost host
// that is being reconnected), the session, the final status, and the cancellation of every call
// still under way when its owner goes, so that closing the app never waits on the network.

#include "platform/net/NetConnection.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

namespace platform {

// How long an owner that goes waits for its cancelled calls to end: they end at once unless gRPC
// itself is stuck.
inline constexpr std::chrono::milliseconds kCancelledCallsWait{2000};

class UnaryCalls {
public:
    struct Options {
        Options() = default;
        explicit Options(std::chrono::milliseconds deadline) : within(deadline) {}

        std::chrono::milliseconds within{30000};
        // While the connection to a lost host is being tried again, wait for it (see setDeadline).
        bool waitForReconnect = true;
        // Without one, the call carries the connection's current session.
        std::optional<std::string> token;
        bool authorize = true;
    };

    // The connection must outlive this object.
    explicit UnaryCalls(const NetConnection& connection) : connection_(connection) {}
    // Cancels the calls still under way, whose answers come as CANCELLED, and waits for gRPC to be
    // done with them: a cancelled call ends without the network, and gRPC's own queue must not
    // outlive a call it still serves.
    ~UnaryCalls() {
        cancelAll();
        live_->waitIdle(kCancelledCallsWait);
    }
    UnaryCalls(const UnaryCalls&) = delete;
    UnaryCalls& operator=(const UnaryCalls&) = delete;

    // `start(context, request, reply, callback)` issues the call on a stub's callback interface;
    // `done(status, reply)` runs once on a gRPC thread, or at once when the calls were cancelled.
    template <typename Reply, typename Request, typename Start, typename Done>
    void run(Request request, const Options& options, Start start, Done done) {
        struct Call {
            grpc::ClientContext context;
            Request request;
            Reply reply;
        };
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        bool waits = false;
        if (options.waitForReconnect)
            waits = connection_.setDeadline(call->context, options.within);
        else
            call->context.set_deadline(std::chrono::system_clock::now() + options.within);
        if (options.token)
            connection_.authorizeAs(call->context, *options.token);
        else if (options.authorize)
            connection_.authorize(call->context);
        if (!live_->enter(&call->context)) {
            done(grpc::Status(grpc::StatusCode::CANCELLED, "The call was cancelled."), call->reply);
            return;
        }
        start(&call->context, &call->request, &call->reply,
              [call, live = live_, waits, done = std::move(done)](const grpc::Status& status) {
                  live->leave(&call->context);
                  done(NetConnection::finalStatus(status, waits), call->reply);
              });
    }

    // Cancels the calls under way and every later one. Any thread.
    void cancelAll() { live_->cancelAll(); }

private:
    struct Live {
        std::mutex mutex;
        std::set<grpc::ClientContext*> contexts;
        std::condition_variable idle;
        bool cancelled = false;

        bool enter(grpc::ClientContext* context) {
            std::lock_guard lock(mutex);
            return !cancelled && contexts.insert(context).second;
        }
        void leave(grpc::ClientContext* context) {
            std::lock_guard lock(mutex);
            contexts.erase(context);
            if (contexts.empty())
                idle.notify_all();
        }
        void waitIdle(std::chrono::milliseconds bound) {
            std::unique_lock lock(mutex);
            idle.wait_for(lock, bound, [this] { return contexts.empty(); });
        }
        void cancelAll() {
            std::lock_guard lock(mutex);
            cancelled = true;
            for (auto* context : contexts)
                context->TryCancel();
        }
    };

    const NetConnection& connection_;
    std::shared_ptr<Live> live_ = std::make_shared<Live>();
};

} // namespace platform
