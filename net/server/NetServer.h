#pragma once
// Serves a running game host over gRPC: documents (reads and realtime listeners, read-only),
// callable functions and accounts. Identity comes only from the session token in the call
// metadata; the account store keeps only its hash.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace backend {
class Host;
}

namespace net {

struct ServerOptions {
    std::string listen;      // "address:port"; port 0 picks a free one
    std::string tlsCertFile; // PEM; both or neither
    std::string tlsKeyFile;
    // Per client address: anonymous sign-ins, and failed e-mail sign-ins, within a window.
    int anonymousSignInsPerWindow = 20;
    std::chrono::seconds anonymousWindow = std::chrono::hours(1);
    int failedSignInsPerWindow = 20;
    std::chrono::seconds failedSignInWindow = std::chrono::minutes(15);
};

struct ServerStats {
    uint64_t listenMessages = 0; // listener results sent, over all streams
    uint64_t listenBytes = 0;    // their encoded size
};

// Whether `options` name a usable address and transport: plain text only on loopback, TLS with
// both a certificate and a key. False with a one-line reason in *error.
[[nodiscard]] bool checkTransport(const ServerOptions& options, std::string* error);

// Whether no other program listens on `options.listen` (always true for port 0), so that a second
// host stops before it opens any data. False with a one-line reason in *error.
[[nodiscard]] bool checkPortFree(const ServerOptions& options, std::string* error);

class NetServer {
public:
    // Starts serving `host`, which must outlive the server. nullptr with a one-line reason in
    // *error: plain text on a non-loopback address, unreadable certificate files, a port in use.
    [[nodiscard]] static std::unique_ptr<NetServer> start(backend::Host& host, const ServerOptions& options,
                                                          std::string* error);
    virtual ~NetServer() = default;
    [[nodiscard]] virtual int port() const = 0;
    [[nodiscard]] virtual ServerStats stats() const = 0;
    // Ends every call and stream; the destructor calls it.
    virtual void shutdown() = 0;
};

} // namespace net
