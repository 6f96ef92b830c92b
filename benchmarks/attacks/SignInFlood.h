#pragma once
// The sign-in flood: A addresses (127.2.i.1 and on, each of a /24 of its own) keep two right-password
// sign-ins each in flight to 30 accounts of their own, trying again at once when turned away, while
// an honest newcomer signs in every two seconds, each time from a fresh address with an account that
// has not signed in lately, and its sign-ins are timed (the goal: every one succeeds within 5 s).
// The host runs in a process of its own with the default limits and the built-in password-hashing cost;
// --scrypt-n N hashes at a lower cost N (r = 8, p = 1) for a quick look, which is not the goal's.
//   build/benchmarks/bench_nethost --sign-in-flood A [--seconds S] [--scrypt-n N]
// Prints one JSON object: the honest sign-ins, how many succeeded, their median and largest time
// (each on a connection that has made one call already, as the app's has), the largest time of
// those first calls, and the flood's sign-ins by outcome.

#include "backend/Host.h"
#include "net/proto/accounts.grpc.pb.h"
#include "net/server/NetServer.h"

#include <grpcpp/grpcpp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace attacks {

// A connection of its own to the host's `port` from the loopback address `address` (127.x.y.z).
using ConnectFrom = std::function<std::shared_ptr<grpc::Channel>(int port, uint32_t address)>;

namespace signinflood {

namespace pb = lexaro::net;
using Clock = std::chrono::steady_clock;

constexpr int kAccounts = 30;
constexpr int kInFlight = 2; // per address
constexpr auto kHonestEvery = std::chrono::seconds(2);
// Before the first honest sign-in: each flood address's first call comes as a newcomer's, and those
// that got a place are served first; the honest newcomer is timed once the flood keeps the hashing
// busy as busy addresses.
constexpr auto kRampUp = std::chrono::seconds(15);

inline std::string email(const char* who, int i) {
    return std::string(who) + std::to_string(i) + "@example.org";
}

// Every account of `names`, created on `threads` threads side by side (each hash takes its time);
// false when one could not be.
inline bool createAccounts(backend::Accounts& accounts, const std::vector<std::string>& names, int threads) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < names.size();) {
                const auto created = accounts.createAnonymous();
                if (!created.ok() ||
                    !accounts.linkEmail(created.account->uid, names[i], "right-password").ok())
                    ok = false;
            }
        });
    for (auto& w : workers)
        w.join();
    return ok;
}

// The flood's sign-ins, kept in flight from every address until `stop`.
class Flood {
public:
    Flood(int port, int addresses, const ConnectFrom& connectFrom) {
        for (int i = 0; i < addresses; ++i)
            if (auto channel = connectFrom(port, 0x7f020001 + (uint32_t(i) << 8)))
                stubs_.push_back(pb::Accounts::NewStub(channel));
        thread_ = std::thread([this] { run(); });
    }
    ~Flood() { stop(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    void stop() {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    [[nodiscard]] size_t addresses() const { return stubs_.size(); }

    std::atomic<int> signedIn{0}, turnedAway{0}, limited{0}, other{0};

private:
    struct Call {
        size_t address = 0;
        grpc::ClientContext context;
        pb::Credential credential;
        pb::AuthReply reply;
        grpc::Status status;
        std::unique_ptr<grpc::ClientAsyncResponseReader<pb::AuthReply>> call;
    };

    void send(size_t address) {
        auto* c = new Call;
        c->address = address;
        c->credential.set_email(email("flood", int(address % kAccounts)));
        c->credential.set_password("right-password");
        c->call = stubs_[address]->AsyncSignIn(&c->context, c->credential, &queue_);
        c->call->Finish(&c->reply, &c->status, c);
    }

    void run() {
        int inFlight = 0;
        for (size_t a = 0; a < stubs_.size(); ++a)
            for (int k = 0; k < kInFlight; ++k, ++inFlight)
                send(a);
        void* tag = nullptr;
        bool ok = false;
        while (inFlight > 0 && queue_.Next(&tag, &ok)) {
            std::unique_ptr<Call> c(static_cast<Call*>(tag));
            --inFlight;
            if (c->status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED)
                ++turnedAway;
            else if (c->status.ok() && c->reply.error() == 0)
                ++signedIn;
            else if (c->status.ok() && c->reply.error() == backend::AuthTooManyRequests)
                ++limited;
            else
                ++other;
            if (!stopping_) {
                send(c->address);
                ++inFlight;
            }
        }
        queue_.Shutdown();
        while (queue_.Next(&tag, &ok)) {
        }
    }

    std::vector<std::unique_ptr<pb::Accounts::Stub>> stubs_;
    grpc::CompletionQueue queue_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The host process: starts the host and its server with the default limits, creates the accounts
// of `names` (password "right-password"), writes its port to `out`, and stops once `in` closes.
inline int runHost(backend::ScryptCost cost, const std::vector<std::string>& names, int out, int in) {
    backend::SystemClock clock;
    backend::HostOptions options;
    options.scrypt = cost;
    options.schedule = false;
    std::string error;
    auto host = backend::Host::start(options, clock, &error);
    net::ServerOptions serverOptions;
    serverOptions.listen = "127.0.0.1:0";
    auto server = host ? net::NetServer::start(*host, serverOptions, &error) : nullptr;
    int port = 0;
    if (!server)
        std::fprintf(stderr, "the host did not start: %s\n", error.c_str());
    else if (!createAccounts(host->accounts(), names, 4))
        std::fprintf(stderr, "the accounts could not be created\n");
    else
        port = server->port();
    if (write(out, &port, sizeof port) != sizeof port || port == 0)
        return 1;
    char byte = 0;
    while (read(in, &byte, 1) > 0) {
    }
    server.reset();
    host->stop();
    return 0;
}

} // namespace signinflood

// Runs the flood as the arguments ask and prints its figures; the process's exit code.
inline int signInFloodMain(int argc, char** argv, const ConnectFrom& connectFrom) {
    using namespace signinflood;
    int addresses = 0;
    int seconds = 60;
    backend::ScryptCost cost;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--sign-in-flood")
            addresses = std::atoi(argv[++i]);
        else if (arg == "--seconds")
            seconds = std::atoi(argv[++i]);
        else if (arg == "--scrypt-n")
            cost.n = uint64_t(std::atoll(argv[++i]));
    }
    if (addresses < 1 || addresses > 250 || seconds < 20 || cost.n < 1024 || (cost.n & (cost.n - 1)) != 0) {
        std::fprintf(stderr, "--sign-in-flood needs 1 to 250 addresses, --seconds at least 20, "
                             "--scrypt-n a power of two of at least 1024\n");
        return 2;
    }
    const int honest = int((std::chrono::seconds(seconds) - kRampUp) / kHonestEvery) + 1;
    std::vector<std::string> names;
    names.reserve(size_t(kAccounts) + size_t(honest));
    for (int i = 0; i < kAccounts; ++i)
        names.push_back(email("flood", i));
    for (int i = 0; i < honest; ++i)
        names.push_back(email("honest", i));
    // The host in a process of its own, forked before this one starts gRPC, so that the flood's
    // client threads do not share its processors' accounting nor its gRPC threads.
    int toParent[2], fromParent[2];
    if (pipe(toParent) != 0 || pipe(fromParent) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(toParent[0]);
        close(fromParent[1]);
        _exit(runHost(cost, names, toParent[1], fromParent[0]));
    }
    close(toParent[1]);
    close(fromParent[0]);
    int port = 0;
    if (child < 0 || read(toParent[0], &port, sizeof port) != sizeof port || port <= 0) {
        std::fprintf(stderr, "the host did not start\n");
        return 1;
    }
    const auto start = Clock::now();
    Flood flood(port, addresses, connectFrom);
    std::vector<double> times, connectTimes;
    int succeeded = 0;
    for (int i = 0; i < honest; ++i) {
        std::this_thread::sleep_until(start + kRampUp + i * kHonestEvery);
        const auto channel = connectFrom(port, 0x7f030001 + (uint32_t(i) << 8));
        if (!channel)
            continue;
        const auto stub = pb::Accounts::NewStub(channel);
        // The app has its connection before it signs in: the connection's first call, which
        // hashes nothing, is timed apart.
        const auto connecting = Clock::now();
        {
            grpc::ClientContext context;
            pb::AuthReply reply;
            (void)stub->SignOut(&context, pb::Empty(), &reply);
        }
        connectTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - connecting).count());
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        pb::Credential credential;
        credential.set_email(email("honest", i));
        credential.set_password("right-password");
        pb::AuthReply reply;
        const auto asked = Clock::now();
        const grpc::Status status = stub->SignIn(&context, credential, &reply);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        succeeded += status.ok() && reply.error() == 0;
    }
    flood.stop();
    close(fromParent[1]); // the host stops
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("{\"mode\": \"sign_in_flood\", \"addresses\": %zu, \"scrypt_n\": %llu, \"seconds\": %d, "
                "\"honest_sign_ins\": %zu, \"honest_succeeded\": %d, \"honest_median_ms\": %.1f, "
                "\"honest_max_ms\": %.1f, \"honest_first_call_max_ms\": %.1f, \"flood_signed_in\": %d, "
                "\"flood_turned_away\": %d, "
                "\"flood_limited\": %d, \"flood_other\": %d}\n",
                flood.addresses(), static_cast<unsigned long long>(cost.n), seconds, times.size(), succeeded,
                median(times), times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()),
                connectTimes.empty() ? 0.0 : *std::max_element(connectTimes.begin(), connectTimes.end()),
                flood.signedIn.load(), flood.turnedAway.load(), flood.limited.load(), flood.other.load());
    return 0;
}

} // namespace attacks
