#include "net/server/FunctionsService.h"

#include "net/Wire.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/Callers.h"
#include "net/server/JobThread.h"
#include "net/server/ThreadBudget.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace net {

namespace {

namespace pb = lexaro::net;

// Longer than any function's name, so that an unknown one's error never quotes a flood.
constexpr size_t kLongestFunctionName = 40;

// Calls arrive on queues of their own, each served by one thread, and are answered when their
// function answers, which may be later and on another thread (a writer that groups calls).
class FunctionsService final : public pb::Functions::AsyncService, public QueuedService {
public:
    explicit FunctionsService(backend::Host& host) : host_(host) {}

    grpc::Service* service() override { return this; }
    void addQueues(grpc::ServerBuilder& builder) override {
        for (int i = 0; i < kFunctionQueues; ++i)
            queues_.push_back(builder.AddCompletionQueue());
    }
    // Each queue is ready for its first calls before its thread starts.
    void serve() override {
        for (auto& queue : queues_) {
            for (int i = 0; i < kWaitingPerQueue; ++i)
                request(queue.get());
            threads_.emplace_back([this, q = queue.get()] { run(q); });
        }
    }
    // gRPC aborts on a call asked for once the server has begun to shut down, and a queue thread
    // asks for the next call as each one arrives.
    void close() override {
        std::unique_lock lock(gate_);
        closed_ = true;
    }
    // Every call taken is answered before the queues go: the functions answer each call once, and
    // their answers go out through the finisher. A call that arrives later is dropped, as the
    // server's end has cancelled it.
    void stop() override {
        close();
        {
            std::unique_lock lock(answeringMutex_);
            draining_ = true;
            allAnswered_.wait(lock, [this] { return answering_ == 0; });
        }
        finisher_.stop();
        if (stopped_)
            return;
        stopped_ = true;
        if (threads_.empty())
            return; // never served (the server did not start): the queues hold nothing
        for (auto& queue : queues_)
            queue->Shutdown();
        for (auto& thread : threads_)
            thread.join();
        threads_.clear();
    }
    ~FunctionsService() override { stop(); }

private:
    // Calls each queue is ready to take at once; one more is asked for as each arrives.
    static constexpr int kWaitingPerQueue = 64;

    struct Pending {
        Pending() : responder(&context) {}
        grpc::ServerContext context;
        pb::CallRequest request;
        pb::CallReply reply;
        grpc::ServerAsyncResponseWriter<pb::CallReply> responder;
        bool finishing = false;
    };

    void request(grpc::ServerCompletionQueue* queue) {
        std::shared_lock lock(gate_);
        if (closed_)
            return;
        auto* p = new Pending;
        RequestCall(&p->context, &p->request, &p->responder, queue, queue, p);
    }

    void run(grpc::ServerCompletionQueue* queue) {
        void* tag = nullptr;
        bool ok = false;
        while (queue->Next(&tag, &ok)) {
            auto* p = static_cast<Pending*>(tag);
            if (p->finishing || !ok || !take()) {
                delete p;
                continue;
            }
            request(queue);
            handle(p);
            answered();
        }
    }

    static void finish(Pending* p, const grpc::Status& status) {
        p->finishing = true;
        if (status.ok())
            p->responder.Finish(p->reply, status, p);
        else
            p->responder.FinishWithError(status, p);
    }

    void handle(Pending* p) {
        const Caller caller = identify(host_.accounts(), p->context);
        if (caller.refused)
            return finish(p, kRefusedSession);
        backend::CallContext call;
        if (caller.account)
            call.uid = caller.account->uid;
        if (p->request.name().size() > kLongestFunctionName) {
            p->reply.set_code(int(backend::Code::NotFound));
            p->reply.set_message("No function named " + clipped(p->request.name()));
            return finish(p, grpc::Status::OK);
        }
        std::optional<docs::Value> data;
        if (p->request.has_data()) {
            data = decode(p->request.data());
            if (!data || !(data->map() || data->list()))
                return finish(p,
                              {grpc::StatusCode::INVALID_ARGUMENT, "Data must be a map, a list or nothing."});
        }
        {
            std::lock_guard lock(answeringMutex_);
            ++answering_; // the function's answer, taken within this call's own turn
        }
        host_.functions().callAsync(p->request.name(), call, data,
                                    [this, p](const backend::CallResult& result) {
                                        fill(&p->reply, result);
                                        finisher_.post([p] { finish(p, grpc::Status::OK); });
                                        answered();
                                    });
    }

    // Whether an arrived call is to be answered: not once the service is stopping.
    bool take() {
        std::lock_guard lock(answeringMutex_);
        if (draining_)
            return false;
        ++answering_;
        return true;
    }
    void answered() {
        std::lock_guard lock(answeringMutex_);
        if (--answering_ == 0)
            allAnswered_.notify_all();
    }

    static void fill(pb::CallReply* reply, const backend::CallResult& result) {
        if (result.error) {
            reply->set_code(int(result.error->code));
            reply->set_message(result.error->message);
            if (!result.error->details.isNull())
                reply->set_details(encode(result.error->details));
        } else {
            reply->set_data(encode(result.data));
        }
    }

    backend::Host& host_;
    std::vector<std::unique_ptr<grpc::ServerCompletionQueue>> queues_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
    std::shared_mutex gate_;
    bool closed_ = false;
    std::mutex answeringMutex_;
    std::condition_variable allAnswered_;
    bool draining_ = false;
    int answering_ = 0; // calls being handled, and answers of functions still to come
    // Finishing a call writes the reply to the client's socket there and then: the thread that
    // answers (the word writer, for a whole group of words) goes back to its work at once instead
    // of making one system call after another for its callers.
    JobThread finisher_;
};

} // namespace

std::unique_ptr<QueuedService> functionsService(backend::Host& host) {
    return std::make_unique<FunctionsService>(host);
}

} // namespace net
