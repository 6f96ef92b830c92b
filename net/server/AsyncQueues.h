#pragma once
// The completion queues that calls on gRPC's async API arrive on, one thread serving each, apart
// from gRPC's callback pollers: those share one lock, which at thousands of calls a second held
// each call back for a second.

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace net {

// What a queue's thread runs when an operation given this tag completes; `ok` as gRPC reports it.
class QueueEvent {
public:
    virtual void completed(bool ok) = 0;

protected:
    ~QueueEvent() = default;
};

// A QueueEvent that runs a member function of its owner.
template <class Owner> class MemberEvent final : public QueueEvent {
public:
    MemberEvent(Owner* owner, void (Owner::*run)(bool)) : owner_(owner), run_(run) {}
    void completed(bool ok) override { (owner_->*run_)(ok); }

private:
    Owner* owner_;
    void (Owner::*run_)(bool);
};

class AsyncQueues {
public:
    // Before the server is built.
    void add(grpc::ServerBuilder& builder, int count);
    [[nodiscard]] const std::vector<std::unique_ptr<grpc::ServerCompletionQueue>>& queues() const {
        return queues_;
    }

    // Runs `request`, which asks gRPC for one more call, unless the server has begun to shut down:
    // gRPC aborts on a call asked for then. Whether it ran.
    template <class F> bool ask(F&& request) {
        std::shared_lock lock(gate_);
        if (closed_)
            return false;
        request();
        return true;
    }

    // Held by whatever owns operations on the queues, from before its first until after its last:
    // the queues shut down once none is left.
    class Hold {
    public:
        explicit Hold(AsyncQueues& queues) : queues_(queues) { queues_.enter(); }
        ~Hold() { queues_.leave(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        AsyncQueues& queues_;
    };

    // Before serve(): `tick` runs about once a `period` on one of the queues' threads, whether calls
    // come or not. One tick at most.
    void every(std::chrono::milliseconds period, std::function<void()> tick);
    // After the server has started, with each queue's first calls asked for.
    void serve();
    // Before the server shuts down: no more calls are asked for.
    void close();
    // After the server has shut down: waits until nothing holds the queues (a call taken holds them
    // until its answer has gone), then for the queues to empty.
    void stop();
    ~AsyncQueues() { stop(); }

private:
    void enter();
    void leave();
    void tickIfDue();

    std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues_;
    std::vector<std::thread> threads_;
    std::chrono::milliseconds period_{0};
    std::function<void()> tick_;
    std::atomic<int64_t> nextTick_{0}; // steady-clock ns

    std::shared_mutex gate_;
    bool closed_ = false;
    std::mutex liveMutex_;
    std::condition_variable allGone_;
    size_t live_ = 0;
    bool stopped_ = false;
};

// A service whose calls, or some of them, arrive on the async queues.
class QueuedService {
public:
    virtual ~QueuedService() = default;
    [[nodiscard]] virtual grpc::Service* service() = 0;
    // After the server has started: asks for the first calls on every queue.
    virtual void serve() = 0;
    // Before the server shuts down: answers what it holds back, which the shutdown would wait for.
    virtual void close() {}
};

} // namespace net
