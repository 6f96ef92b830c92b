#include "net/server/FunctionsService.h"

#include "backend/base/Worker.h"
#include "net/Wire.h"
#include "net/proto/functions.grpc.pb.h"
#include "net/server/AddressLimits.h"
#include "net/server/Callers.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace net {

namespace {

namespace pb = lexaro::net;

// Longer than any function's name, so that an unknown one's error never quotes a flood.
constexpr size_t kLongestFunctionName = 40;

// Calls per session and per address: a bucket each that fills at a steady rate up to its burst.
// Buckets that have filled up again are swept each time the map has doubled, so memory follows the
// callers of the last moments, not every caller since the start. Thread-safe.
class CallBudget {
public:
    explicit CallBudget(const ServerOptions& options) : options_(options) {}

    // Takes one call from both budgets, or names the one that is spent.
    std::optional<std::string> take(const std::optional<std::string>& session, const std::string& address) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        Bucket* bySession = nullptr;
        if (session) {
            bySession = &fill(sessions_, *session, options_.callsPerSessionPerSecond,
                              options_.callBurstPerSession, now);
            if (bySession->calls < 1)
                return "Too many calls for one session; try again in a moment.";
        }
        Bucket& byAddress =
            fill(addresses_, address, options_.callsPerAddressPerSecond, options_.callBurstPerAddress, now);
        if (byAddress.calls < 1)
            return "Too many calls from one address; try again in a moment.";
        byAddress.calls -= 1;
        if (bySession)
            bySession->calls -= 1;
        return std::nullopt;
    }

private:
    struct Bucket {
        double calls = 0;
        std::chrono::steady_clock::time_point at;
    };
    struct Map {
        std::unordered_map<std::string, Bucket> buckets;
        size_t sweepAt = 1024;
    };

    static Bucket& fill(Map& map, const std::string& key, double rate, int burst,
                        std::chrono::steady_clock::time_point now) {
        if (map.buckets.size() >= map.sweepAt) {
            std::erase_if(map.buckets, [&](const auto& entry) {
                const Bucket& b = entry.second;
                return b.calls + rate * std::chrono::duration<double>(now - b.at).count() >= double(burst);
            });
            map.sweepAt = std::max<size_t>(1024, 2 * map.buckets.size());
        }
        auto [it, fresh] = map.buckets.try_emplace(key, Bucket{double(burst), now});
        Bucket& b = it->second;
        if (!fresh) {
            b.calls =
                std::min(double(burst), b.calls + rate * std::chrono::duration<double>(now - b.at).count());
            b.at = now;
        }
        return b;
    }

    const ServerOptions& options_;
    std::mutex mutex_;
    Map sessions_;
    Map addresses_;
};

// Calls arrive on the async queues and are answered when their function answers, which may be
// later and on another thread (a writer that groups calls).
class FunctionsService final : public pb::Functions::AsyncService, public QueuedService {
public:
    FunctionsService(backend::Host& host, const ServerOptions& options, AsyncQueues& queues)
        : host_(host), queues_(queues), options_(options), budget_(options_) {}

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
    // then, and the function's answer, which comes once, goes out from the thread that gives it, or
    // through the finisher when that thread answers many calls in a row.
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
        const SessionSeen seen = !caller.token ? SessionSeen::None : SessionSeen::Valid;
        if (auto spent = budget_.take(caller.token, limitKey(p->context.peer(), caller.token.value_or(""),
                                                             seen, options_.trustedNetworks)))
            return finish(p, {grpc::StatusCode::RESOURCE_EXHAUSTED, *spent});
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
                                        if (!backend::AnsweringMany::here())
                                            return finish(p, grpc::Status::OK);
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
    const ServerOptions options_;
    CallBudget budget_;
    // Finishing a call writes the reply to the client's socket there and then: a thread that
    // answers many calls in a row (the word writer, for a group of words) hands them here and goes
    // back to its work at once instead of making one system call after another for its callers. A
    // lone reply is sent by the thread that gives it: a hand-off would cost more than the write.
    backend::Worker finisher_{"lx-finish"};
};

} // namespace

std::unique_ptr<QueuedService> functionsService(backend::Host& host, const ServerOptions& options,
                                                AsyncQueues& queues) {
    return std::make_unique<FunctionsService>(host, options, queues);
}

} // namespace net
