#pragma once
// What the network host did, for its log, one report a minute while clients are connected: the
// connections and listener streams, calls per second and the slowest verdicts, the calls it
// refused, summed by method and reason rather than one line per call (TLS handshakes for another
// name too), and the clients of another protocol, summed by version.

#include "backend/base/Log.h"

#include <grpcpp/support/server_interceptor.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace net {

class Activity {
public:
    explicit Activity(const backend::Log& log) : log_(log) {}

    void streamOpened(const std::string& peer);
    void streamClosed(const std::string& peer);
    void call(const std::string& peer);
    void verdict(std::chrono::steady_clock::duration took);
    // A call the host turned away, `kind` naming the method and the reason.
    void refused(const std::string& kind);
    // A client's handshake in `version`, a protocol other than the host's.
    void versionMismatch(uint32_t version);

    // Whether `message`, a line of gRPC's own log, is the TLS refusal of a client that asked for a
    // name the certificate does not carry. gRPC writes one such line per attempt, outside any call:
    // they are summed by name in the refused line of the next report instead.
    [[nodiscard]] static bool takeGrpcLine(std::string_view message);

    // Writes the lines for the `period` since the last report, and starts counting anew; no
    // activity line when no client was connected.
    void report(std::chrono::steady_clock::duration period);

    // Counts every call of a server it is given to.
    [[nodiscard]] std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface> interceptor();

private:
    const backend::Log& log_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> streams_; // open listener streams by peer
    std::unordered_set<std::string> callers_;      // peers that called since the last report
    uint64_t calls_ = 0;
    std::vector<int64_t> verdictMicros_; // the latest, at most kVerdictSamples
    uint64_t verdicts_ = 0;
    std::map<std::string, uint64_t> refused_;
    std::map<uint32_t, uint64_t> mismatches_; // by version, at most kMismatchVersions a period
    uint64_t otherMismatches_ = 0;            // of versions beyond those
};

} // namespace net
