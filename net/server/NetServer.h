#pragma once
// Serves a running game host over gRPC: documents (reads and realtime listeners, read-only),
// callable functions and accounts. Identity comes only from the session token in the call
// metadata; the account store keeps only its hash.
//
// Each service uses the gRPC API style its calls need:
// - synchronous, the admin socket (AdminServer.h): a few calls from the host's owner alone, which
//   may take long (a backup), on a few threads of their own;
// - callback, accounts, the handshake and one-shot document reads: short calls that answer at once
//   or hand their slow part to a host worker (a password hash, a store read, an account's write,
//   which is answered once it is on disk), so gRPC's pollers never wait;
// - completion queue, function calls and Listen streams: thousands of calls a second and long-lived
//   streams, on the host's own queues and threads (AsyncQueues.h), since the callback pollers share
//   one lock that held each call back for a second at that rate.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    // Password checks (sign-ins, links, resets), right ones included, per address and per account
    // within the failed sign-in window: each costs a slow hash and a right one a new session.
    int passwordChecksPerAddressPerWindow = 60;
    int passwordChecksPerAccountPerWindow = 20;
    // Networks ("10.20.0.0/16", "2001:db8::/48") whose addresses the per-address limits count per
    // client instead: per session, or per connection before there is one. For a class behind one
    // router, whose pupils would otherwise share one address's limits.
    std::vector<std::string> trustedNetworks;
    // How often the host's log sums up the clients' activity and the calls it refused.
    std::chrono::milliseconds activityPeriod = std::chrono::minutes(1);
    // Verification and reset mails, per account and per address, within a window: anyone may ask
    // for a reset mail to any registered address.
    int mailsPerAccountPerWindow = 5;
    int mailsPerAddressPerWindow = 20;
    std::chrono::seconds mailWindow = std::chrono::hours(1);
    // What one client can make the host hold through listeners: far above what the app uses, far
    // below a flood. A stream past a bound is ended with RESOURCE_EXHAUSTED; the app reconnects.
    // The app holds about fifteen targets on its stream.
    size_t targetsPerStream = 100;
    // The app keeps one stream; a reconnection may overlap the old one for a moment.
    int streamsPerConnection = 4;
    int streamsPerSession = 4;
    // Players behind one router share an address.
    int streamsPerAddress = 256;
    // The app holds about fifteen targets per stream and one stream per session, sixty at most
    // while it reconnects.
    size_t targetsPerSession = 200;
    // Enough for well over a hundred players behind one router; each target costs the host its
    // entry and store listener even when nothing matches.
    size_t targetsPerAddress = 2000;
    // Tens of thousands of players' listeners; it bounds what any number of addresses can hold.
    // Its last tenth is kept for addresses and prefixes (/24, /56) holding fewer than
    // targetsPerNewcomer; past that many, each holds at most an even share of the rest of the room
    // that those holding fewer leave, so a share shrinks as more addresses are busy.
    size_t targetsPerHost = 150000;
    // What a player needs to follow a game: the app holds about fifteen targets, sixty while it
    // reconnects.
    size_t targetsPerNewcomer = 60;
    // Function calls per session and per address: a budget that fills at a steady rate up to a
    // burst. A player submits a word or two a second at most and looks a definition up now and
    // then; a class behind one router makes a few dozen calls a second.
    double callsPerSessionPerSecond = 20;
    int callBurstPerSession = 200;
    double callsPerAddressPerSecond = 300;
    int callBurstPerAddress = 3000;
    // Bytes held for listeners: a share per target, what each watched document or query holds and
    // the messages queued, a result or entry that many share counting once for each session,
    // address and the host. A session holds a game's results a few times over; an address, a
    // class's worth; the host, far more than a game of any size.
    size_t listenBytesPerSession = size_t(64) << 20;
    size_t listenBytesPerAddress = size_t(256) << 20;
    size_t listenBytesPerHost = size_t(4) << 30;
    // A few finished games' results for a reader that has fallen behind; further behind, it is
    // ended and its queue released.
    size_t queuedBytesPerStream = 32 << 20;
    // Messages this large (a game's results) are written to no more clients at once than the budget
    // holds: enough to keep the cores busy, little enough for the kernel's TCP memory. A client that
    // has not taken its message within the turn holds nobody else back any longer.
    size_t largeWriteBytes = 1 << 20;
    size_t largeWriteBudget = size_t(768) << 20;
    std::chrono::milliseconds largeWriteTurn = std::chrono::seconds(2);
};

struct ServerStats {
    uint64_t listenMessages = 0; // listener results sent, over all streams
    uint64_t listenBytes = 0;    // their encoded size
    uint64_t queuedBytes = 0;    // results waiting to be sent, now
};

// Whether `options` name a usable address and transport: plain text only on loopback, TLS with
// both a certificate and a key that read, parse and belong together; and usable trusted networks.
// False with a one-line reason in *error (for TLS: which file, and why).
[[nodiscard]] bool checkTransport(const ServerOptions& options, std::string* error);

// Whether `options.listen` can be listened on: an address of this machine where no other program
// listens, nor, for a loopback address, on its port of either loopback family, so that a start that
// could not serve stops before it opens any data. False with a one-line reason in *error.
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
