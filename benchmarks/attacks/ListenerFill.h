#pragma once
// The many-address listener fill: from many addresses, each within its own bounds, listener
// streams with cheap targets (documents nobody writes) until the host's listener places are held,
// first by addresses holding all an address may, then by more holding a little, then by fresh
// addresses topping up the places that refused streams gave back (a refused stream ends, and its
// targets go with it), in streams of 64 targets and, once one is refused, of half as many; then
// new players, each from an address of its own, add a Play tab's worth of listeners, and the time
// until each has every first result is taken. The fill's streams stay open until the object goes.

#include "net/Wire.h"
#include "net/proto/documents.grpc.pb.h"
#include "net/server/NetServer.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench::attacks {

class ListenerFill {
public:
    // The addresses of the fill and what each asks for: by default the host's bound of an address,
    // and a little under the tenth of it that the host once kept for addresses holding little.
    struct Plan {
        int fullAddresses = 68;
        int fullTargets = int(net::ServerOptions{}.targetsPerAddress);
        int smallAddresses = 100;
        int smallTargets = 150;
        int topUpSessions = 64; // one stream each
        int newcomers = 3;
        int newcomerTargets = 15; // what the app holds on its stream
    };
    struct Newcomer {
        int served = 0;    // first results among its targets
        double ms = -1;    // until the last of them; -1 when one never came
        std::string ended; // why its stream ended, if it did
    };
    struct Figures {
        int fillSessions = 0;
        int fillHeld = 0; // the fill's targets on streams that were not refused
        double fillSeconds = 0;
        std::vector<Newcomer> newcomers;
    };

    // A connection of its own from a loopback address (127.x.y.z), or nullptr.
    using Connect = std::function<std::shared_ptr<grpc::Channel>(uint32_t address)>;
    // Sessions a fill needs for `plan`, its newcomers' included; take them in this order.
    static int sessionsNeeded(const Plan& plan) {
        return plan.fullAddresses * sessionsFor(plan.fullTargets) +
               plan.smallAddresses * sessionsFor(plan.smallTargets) + plan.topUpSessions + plan.newcomers;
    }

    ListenerFill(Plan plan, Connect connect) : plan_(plan), connect_(std::move(connect)) {}
    ~ListenerFill() {
        for (auto& s : streams_)
            s->context.TryCancel();
        for (auto& s : streams_) {
            lexaro::net::ListenResponse ignored;
            while (s->io->Read(&ignored)) {
            }
            s->io->Finish();
        }
    }
    ListenerFill(const ListenerFill&) = delete;
    ListenerFill& operator=(const ListenerFill&) = delete;

    // Fills the host with `tokens` (sessionsNeeded of them), then times the newcomers.
    Figures run(const std::vector<std::string>& tokens) {
        Figures f;
        size_t next = 0;
        // Each fill address has a /24 of its own, 127.2.0.1 and on: a prefix shares nothing.
        uint32_t address = 0x7f020001;
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [addresses, targets] : {std::pair{plan_.fullAddresses, plan_.fullTargets},
                                                 std::pair{plan_.smallAddresses, plan_.smallTargets}}) {
            std::vector<Session> wave;
            for (int a = 0; a < addresses; ++a, address += 0x100)
                for (int left = targets; left > 0; left -= kTargetsPerSession)
                    wave.push_back({address, tokens.at(next++), std::min(left, kTargetsPerSession)});
            f.fillHeld += fill(wave);
            f.fillSessions += int(wave.size());
        }
        for (int size = 64, s = 0; size > 0 && s < plan_.topUpSessions; ++s, address += 0x100) {
            const auto channel = connect_(address);
            if (!channel)
                continue;
            auto stream = open(channel, tokens.at(next + size_t(s)), size);
            if (served(*stream, size) == size)
                f.fillHeld += size;
            else
                size /= 2;
            ++f.fillSessions;
            streams_.push_back(std::move(stream));
        }
        next += size_t(plan_.topUpSessions);
        f.fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int n = 0; n < plan_.newcomers; ++n)
            f.newcomers.push_back(newcomer(0x7f030001 + (uint32_t(n) << 8), tokens.at(next++)));
        return f;
    }

private:
    // A session holds at most 200 targets, 100 to a stream.
    static constexpr int kTargetsPerSession = 200;
    static constexpr int kTargetsPerStream = 100;
    static constexpr int kFillThreads = 8;
    static int sessionsFor(int targets) { return (targets + kTargetsPerSession - 1) / kTargetsPerSession; }

    struct Session {
        uint32_t address;
        std::string token;
        int targets;
    };
    struct Stream {
        std::shared_ptr<grpc::Channel> channel;
        grpc::ClientContext context;
        std::unique_ptr<grpc::ClientReaderWriter<lexaro::net::ListenRequest, lexaro::net::ListenResponse>> io;
    };

    // A stream of `token` from `address` on `channel`, asking for `targets` documents of its own.
    std::unique_ptr<Stream> open(const std::shared_ptr<grpc::Channel>& channel, const std::string& token,
                                 int targets) {
        auto stream = std::make_unique<Stream>();
        stream->channel = channel;
        stream->context.AddMetadata(net::kSessionKey, token);
        stream->io = lexaro::net::Documents::NewStub(channel)->Listen(&stream->context);
        const uint64_t id = documents_.fetch_add(uint64_t(targets));
        lexaro::net::ListenRequest add;
        for (int t = 0; t < targets; ++t) {
            add.mutable_add()->set_target_id(uint64_t(t) + 1);
            add.mutable_add()->set_document("lastonline/fill-" + std::to_string(id + uint64_t(t)));
            if (!stream->io->Write(add))
                break;
        }
        return stream;
    }

    // First results read from `stream`, up to `targets`, until one is not a result or it ends.
    static int served(Stream& stream, int targets) {
        int n = 0;
        lexaro::net::ListenResponse response;
        while (n < targets && stream.io->Read(&response) && response.has_document())
            ++n;
        return n;
    }

    // Opens the sessions' streams on a few threads; the targets held on those not refused.
    int fill(const std::vector<Session>& sessions) {
        std::atomic<size_t> next{0};
        std::atomic<int> total{0};
        std::vector<std::thread> threads;
        threads.reserve(kFillThreads);
        for (int i = 0; i < kFillThreads; ++i)
            threads.emplace_back([&] {
                for (size_t s; (s = next.fetch_add(1)) < sessions.size();) {
                    const Session& session = sessions[s];
                    const auto channel = connect_(session.address);
                    if (!channel)
                        continue;
                    std::vector<std::pair<std::unique_ptr<Stream>, int>> mine;
                    for (int left = session.targets; left > 0; left -= kTargetsPerStream) {
                        const int targets = std::min(left, kTargetsPerStream);
                        mine.emplace_back(open(channel, session.token, targets), targets);
                    }
                    for (auto& [stream, targets] : mine)
                        if (served(*stream, targets) == targets)
                            total += targets;
                    std::lock_guard lock(mutex_);
                    for (auto& [stream, targets] : mine)
                        streams_.push_back(std::move(stream));
                }
            });
        for (auto& t : threads)
            t.join();
        return total;
    }

    Newcomer newcomer(uint32_t address, const std::string& token) {
        Newcomer n;
        const auto start = std::chrono::steady_clock::now();
        const auto channel = connect_(address);
        if (!channel) {
            n.ended = "no connection";
            return n;
        }
        auto stream = open(channel, token, plan_.newcomerTargets);
        lexaro::net::ListenResponse response;
        bool reading = true;
        while (n.served < plan_.newcomerTargets && (reading = stream->io->Read(&response)) &&
               response.has_document())
            ++n.served;
        if (n.served == plan_.newcomerTargets) {
            n.ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::lock_guard lock(mutex_);
            streams_.push_back(std::move(stream));
            return n;
        }
        if (reading) { // a target refused on a stream that goes on
            n.ended = response.error();
            stream->context.TryCancel();
            while (stream->io->Read(&response)) {
            }
            stream->io->Finish();
        } else {
            n.ended = stream->io->Finish().error_message();
        }
        return n;
    }

    const Plan plan_;
    const Connect connect_;
    std::atomic<uint64_t> documents_{0};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Stream>> streams_;
};

} // namespace bench::attacks
