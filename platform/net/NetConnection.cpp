#include "platform/net/NetConnection.h"

#include "net/Wire.h"
#include "net/proto/handshake.grpc.pb.h"

#include <QFile>
#include <algorithm>
#include <grpcpp/grpcpp.h>

namespace platform {

namespace {
// The longest pause between two connection tries; a call waits a little longer than that. Short,
// so that an app started before its host gets in within seconds of the host's start.
constexpr std::chrono::milliseconds kMaxReconnectBackoff{2500};
constexpr auto kHelloDeadline = std::chrono::seconds(10);
static_assert(NetConnection::kReconnectWait > kMaxReconnectBackoff * 1.2, "longer than a try with jitter");
} // namespace

struct NetConnection::Handshake {
    std::unique_ptr<lexaro::net::Handshake::Stub> stub;
};

std::shared_ptr<NetConnection> NetConnection::open(const QString& host, const QString& caFile,
                                                   QString* error) {
    const std::string address = host.toStdString();
    if (net::hostOf(address).empty()) {
        *error = QStringLiteral("the host must be name:port, not \"%1\"").arg(host);
        return nullptr;
    }
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (caFile.isEmpty()) {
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
        ssl.pem_root_certs = file.readAll().toStdString();
        credentials = grpc::SslCredentials(ssl);
    }
    grpc::ChannelArguments arguments;
    // Pings notice a lost host while idle; reconnection tries stay frequent, so a restarted host
    // is found within seconds.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    arguments.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, 250);
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, int(kMaxReconnectBackoff.count()));
    arguments.SetMaxReceiveMessageSize(net::kMaxMessageBytes);
    std::shared_ptr<NetConnection> connection(new NetConnection);
    connection->host_ = host;
    connection->channel_ = grpc::CreateCustomChannel(address, credentials, arguments);
    connection->handshake_ = std::make_shared<Handshake>();
    connection->handshake_->stub = lexaro::net::Handshake::NewStub(connection->channel_);
    return connection;
}

void NetConnection::setSessionToken(std::string token) {
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        if (token == token_)
            return;
        token_ = std::move(token);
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
    const grpc_connectivity_state state = channel_->GetState(false);
    const bool reconnecting = state == GRPC_CHANNEL_CONNECTING || state == GRPC_CHANNEL_TRANSIENT_FAILURE;
    if (reconnecting) {
        context.set_wait_for_ready(true);
        within = std::min(within, std::chrono::duration_cast<std::chrono::milliseconds>(kReconnectWait));
    }
    context.set_deadline(std::chrono::system_clock::now() + within);
    return reconnecting;
}

grpc::Status NetConnection::finalStatus(const grpc::Status& status, bool waited) {
    if (waited && status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED)
        return grpc::Status(grpc::StatusCode::UNAVAILABLE, "The game host cannot be reached.");
    return status;
}

QString NetConnection::problemOf(const grpc::Status& status) {
    const QString text = QString::fromStdString(status.error_message()).toLower();
    auto says = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* w) { return text.contains(QLatin1String(w)); });
    };
    if (says({"connection refused"}))
        return QStringLiteral("connection refused");
    if (says({"no route", "unreachable"}))
        return QStringLiteral("no route to the host");
    if (says({"dns", "resolve", "resolution", "name or service not known"}))
        return QStringLiteral("host name not found");
    if (says({"ssl", "tls", "handshake", "certificate"}))
        return QStringLiteral("certificate not trusted");
    if (status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED || says({"timed out", "timeout"}))
        return QStringLiteral("no answer from the host");
    return QStringLiteral("the host is not available");
}

void NetConnection::checkProtocol(std::function<void(const std::optional<QString>& problem)> done) const {
    struct Call {
        grpc::ClientContext context;
        lexaro::net::Protocol request;
        lexaro::net::Protocol reply;
    };
    auto call = std::make_shared<Call>();
    call->request.set_version(net::kProtocolVersion);
    call->context.set_deadline(std::chrono::system_clock::now() + kHelloDeadline);
    handshake_->stub->async()->Hello(&call->context, &call->request, &call->reply,
                                     [call, done = std::move(done)](const grpc::Status& status) {
                                         // A host from before the handshake does not know it.
                                         if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED ||
                                             (status.ok() && call->reply.version() < net::kProtocolVersion))
                                             done(QStringLiteral("this app needs a newer host"));
                                         else if (!status.ok())
                                             done(problemOf(status));
                                         else if (call->reply.version() > net::kProtocolVersion)
                                             done(QStringLiteral("this host needs a newer app"));
                                         else
                                             done(std::nullopt);
                                     });
}

QString NetConnection::versionLine(const QString& program) {
    return QStringLiteral("%1 %2, protocol %3")
        .arg(program, QLatin1String(net::kReleaseVersion))
        .arg(net::kProtocolVersion);
}

bool NetConnection::reachable() const {
    const grpc_connectivity_state state = channel_->GetState(false);
    std::lock_guard lock(mutex_);
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE)
        reachable_ = false;
    else if (state == GRPC_CHANNEL_READY)
        reachable_ = true;
    return reachable_;
}

void NetConnection::authorize(grpc::ClientContext& context) const {
    std::lock_guard lock(mutex_);
    if (!token_.empty())
        context.AddMetadata(net::kSessionKey, token_);
}

} // namespace platform
