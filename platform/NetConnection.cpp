/*
 * Builds the gRPC channel to a game host and keeps the session token that each call carries. open
 * checks the address and picks the credentials: plain text only for a loopback host, otherwise TLS
 * with roots read from the CA file. The token and its observers share mutex_, and the observers
 * run after the lock is released. setDeadline and finalStatus pair up around a call: a call
 * started while the channel reconnects waits for readiness under a capped deadline, and its
 * DEADLINE_EXCEEDED is then reported as UNAVAILABLE.
 */
#include "platform/NetConnection.h"

#include "net/Wire.h"

#include <QFile>
#include <grpcpp/grpcpp.h>

namespace platform {

namespace {
// The longest pause between two connection tries; a call waits a little longer than that.
constexpr std::chrono::milliseconds kMaxReconnectBackoff{5000};
// A waiting call must outlast one full reconnection try with up to 20% jitter; with 5000 ms of
// backoff, kReconnectWait must be above 6000 ms.
static_assert(NetConnection::kReconnectWait > kMaxReconnectBackoff * 1.2, "longer than a try with jitter");
} // namespace

std::shared_ptr<NetConnection> NetConnection::open(const QString& host, const QString& caFile,
                                                   QString* error) {
    const std::string address = host.toStdString();
    // An address from which net::hostOf extracts no host is refused before any channel is made.
    if (net::hostOf(address).empty()) {
        *error = QStringLiteral("the host must be name:port, not \"%1\"").arg(host);
        return nullptr;
    }
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (caFile.isEmpty()) {
        // With no CA file, only a loopback address may use plain text.
        if (!net::isLoopback(address)) {
            *error =
                QStringLiteral("the host %1 is not on this machine: set \"hostCaFile\" to its certificate, "
                               "plain text is only used on a loopback address")
                    .arg(host);
            return nullptr;
        }
        credentials = grpc::InsecureChannelCredentials();
    } else {
        QFile file(caFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error =
                QStringLiteral("cannot read the host certificate %1: %2").arg(caFile, file.errorString());
            return nullptr;
        }
        grpc::SslCredentialsOptions ssl;
        // The file's whole contents become the channel's trusted root certificates.
        ssl.pem_root_certs = file.readAll().toStdString();
        credentials = grpc::SslCredentials(ssl);
    }
    grpc::ChannelArguments arguments;
    // Pings notice a lost host while idle; reconnection tries stay frequent, so a restarted host
    // is found within seconds.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    // Tries start 250 ms apart and never grow beyond kMaxReconnectBackoff.
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, int(kMaxReconnectBackoff.count()));
    // Replies larger than net::kMaxMessageBytes are refused by the channel.
    arguments.SetMaxReceiveMessageSize(net::kMaxMessageBytes);
    std::shared_ptr<NetConnection> connection(new NetConnection);
    connection->host_ = host;
    connection->channel_ = grpc::CreateCustomChannel(address, credentials, arguments);
    return connection;
}

void NetConnection::setSessionToken(std::string token) {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        // Setting the same token again calls no observer.
        if (token == token_)
            return;
        token_ = std::move(token);
        // The observers are copied and run after the lock is released, so one may call hasSession
        // or setSessionToken without deadlocking.
        observers = sessionObservers_;
    }
    for (const auto& changed : observers)
        changed();
}

bool NetConnection::hasSession() const {
    std::lock_guard lock(mutex_);
    return !token_.empty();
}

void NetConnection::addSessionObserver(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    sessionObservers_.push_back(std::move(changed));
}

bool NetConnection::setDeadline(grpc::ClientContext& context, std::chrono::milliseconds within) const {
    // GetState(false) reads the state without starting a connection attempt.
    const grpc_connectivity_state state = channel_->GetState(false);
    const bool reconnecting = state == GRPC_CHANNEL_CONNECTING || state == GRPC_CHANNEL_TRANSIENT_FAILURE;
    if (reconnecting) {
        // wait_for_ready makes the call wait for the channel to connect instead of failing at
        // once. The deadline is cut to kReconnectWait: asked for 30 s while reconnecting, the call
        // gets kReconnectWait.
        context.set_wait_for_ready(true);
        within = std::min(within, std::chrono::duration_cast<std::chrono::milliseconds>(kReconnectWait));
    }
    context.set_deadline(std::chrono::system_clock::now() + within);
    // Callers pass this flag to finalStatus as waited.
    return reconnecting;
}

grpc::Status NetConnection::finalStatus(const grpc::Status& status, bool waited) {
    // Only a call that waited for reconnection turns its timeout into UNAVAILABLE; other timeouts
    // pass through unchanged.
    if (waited && status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "The game host cannot be reached.");
    return status;
}

void NetConnection::authorize(grpc::ClientContext& context) const {
    std::lock_guard lock(mutex_);
    // Without a token the call goes out with no session metadata.
    if (!token_.empty())
        context.AddMetadata(net::kSessionKey, token_);
}

} // namespace platform
