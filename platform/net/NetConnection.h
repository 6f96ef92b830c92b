#pragma once
// The app's connection to a network game host: one gRPC channel shared by the document store, the
// callable functions and the authentication service, and the session token that every call
// carries. The token is kept only here and in the preferences; it never reaches a log.

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace grpc {
class Channel;
class ClientContext;
class Status;
} // namespace grpc

namespace platform {

class UnaryCalls;

class NetConnection {
public:
    // A connection to "name:port": TLS checked against the PEM certificates in caFile, or plain
    // text when caFile is empty, which only a loopback host may use. nullptr with a one-line
    // reason in *error. Nothing is sent until a service makes its first call.
    [[nodiscard]] static std::shared_ptr<NetConnection> open(const QString& host, const QString& caFile,
                                                             QString* error);

    // Cancels its own calls and stops watching the channel, without waiting for either.
    ~NetConnection();
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    [[nodiscard]] const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }
    [[nodiscard]] const QString& host() const { return host_; }
    // Any thread.
    void setSessionToken(std::string token);
    [[nodiscard]] bool hasSession() const;
    // `changed` runs, on the thread that set it, each time the session token changes: a stream
    // opened for one account must not go on reading for the next.
    void addSessionObserver(std::function<void()> changed);
    // Puts the session token, when there is one, into a call's metadata. Any thread.
    void authorize(grpc::ClientContext& context) const;
    // Puts `token` into a call's metadata in place of the current session's.
    static void authorizeAs(grpc::ClientContext& context, const std::string& token);
    // Gives a call its deadline, `within` from now. While the connection to a lost host is being
    // tried again, a call waits for it (at most kReconnectWait) in place of failing at once, so a
    // call made just after the host is back reaches it; then the deadline is the shorter one and
    // the result is true: pass it to finalStatus. Any thread.
    bool setDeadline(grpc::ClientContext& context, std::chrono::milliseconds within) const;
    // A call that waited for the connection and ran out of time failed as unavailable.
    [[nodiscard]] static grpc::Status finalStatus(const grpc::Status& status, bool waited);

    // Why a call did not reach the host, in a few words, chosen by the status code: "no answer from
    // the host" for a deadline; for an unavailable host the transport's own reason where it gives
    // one ("connection refused", "no route to the host", "host name not found", "the host's
    // certificate names another host", "certificate not trusted"), else "the host is not
    // available"; a refusal by the host (such as too many
    // sign-ins waiting) in the host's own words.
    [[nodiscard]] static QString problemOf(const grpc::Status& status);
    // Tells the host the app's protocol and learns the host's, without waiting for a lost host.
    // `done` runs on a gRPC thread with nothing when both speak the same protocol, otherwise the
    // reason ("this app needs a newer host", "this host needs a newer app", or a problemOf).
    void checkProtocol(std::function<void(const std::optional<QString>& problem)> done) const;
    // "PROGRAM RELEASE, protocol N": what `--version` prints.
    [[nodiscard]] static QString versionLine(const QString& program);
    // Follows the channel's state changes from now on: `changed` runs on a thread of its own each
    // time the host's reachability changes (lost from a failed connection try until the channel is
    // ready again), never after this connection is gone: its end waits for that thread. Once only.
    void watchReachability(std::function<void(bool reachable)> changed);

    // Longer than the channel waits between two connection tries (at most 3 s with its jitter).
    static constexpr std::chrono::milliseconds kReconnectWait{8000};

private:
    NetConnection();
    struct Handshake;
    struct StateWatch;

    QString host_;
    std::shared_ptr<grpc::Channel> channel_;
    std::shared_ptr<Handshake> handshake_;
    std::unique_ptr<UnaryCalls> calls_;
    std::unique_ptr<StateWatch> watch_;
    mutable std::mutex mutex_;
    std::string token_;
    std::vector<std::function<void()>> sessionObservers_;
};

} // namespace platform
