#include "net/server/FunctionsService.h"

#include "net/Wire.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/Callers.h"
#include "net/server/JobThread.h"

namespace net {

namespace {

namespace pb = lexaro::net;

// Longer than any function's name, so that an unknown one's error never quotes a flood.
constexpr size_t kLongestFunctionName = 40;

// Calls arrive on the async queues and are answered when their function answers, which may be
// later and on another thread (a writer that groups calls).
class FunctionsService final : public pb::Functions::AsyncService, public QueuedService {
public:
    FunctionsService(backend::Host& host, AsyncQueues& queues) : host_(host), queues_(queues) {}

    grpc::Service* service() override { return this; }
    void serve() override {
        for (const auto& queue : queues_.queues())
            for (int i = 0; i < kWaitingPerQueue; ++i)
                request(queue.get());
    }

private:
    // Calls each queue is ready to take at once; one more is asked for as each arrives.
    static constexpr int kWaitingPerQueue = 64;

    // One call, from the moment it is asked for until its answer has gone: the queues stay until
    // then, and the function's answer, which comes once, goes out through the finisher.
    struct Pending final : QueueEvent {
        Pending(FunctionsService& service, grpc::ServerCompletionQueue* queue)
            : hold(service.queues_), service(service), queue(queue), responder(&context) {}
        void completed(bool ok) override { service.completed(this, ok); }

        AsyncQueues::Hold hold; // first, so that it goes last
        FunctionsService& service;
        grpc::ServerCompletionQueue* const queue;
        grpc::ServerContext context;
        pb::CallRequest request;
        pb::CallReply reply;
        grpc::ServerAsyncResponseWriter<pb::CallReply> responder;
        bool finishing = false;
    };

    void request(grpc::ServerCompletionQueue* queue) {
        queues_.ask([&] {
            auto* p = new Pending(*this, queue);
            RequestCall(&p->context, &p->request, &p->responder, queue, queue, p);
        });
    }

    void completed(Pending* p, bool ok) {
        if (p->finishing || !ok) {
            delete p;
            return;
        }
        request(p->queue);
        handle(p);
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
        host_.functions().callAsync(p->request.name(), call, data,
                                    [this, p](const backend::CallResult& result) {
                                        fill(&p->reply, result);
                                        finisher_.post([p] { finish(p, grpc::Status::OK); });
                                    });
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
    AsyncQueues& queues_;
    // Finishing a call writes the reply to the client's socket there and then: the thread that
    // answers (the word writer, for a whole group of words) goes back to its work at once instead
    // of making one system call after another for its callers.
    JobThread finisher_;
};

} // namespace

std::unique_ptr<QueuedService> functionsService(backend::Host& host, AsyncQueues& queues) {
    return std::make_unique<FunctionsService>(host, queues);
}

} // namespace net
