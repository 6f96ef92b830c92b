#include "platform/net/NetConnection.h"

#include "backend/base/Worker.h"
#include "net/Wire.h"
#include "net/proto/handshake.grpc.pb.h"
#include "platform/net/UnaryCalls.h"

#include <QFile>
#include <algorithm>
#include <grpcpp/grpcpp.h>
#include <limits>

namespace platform {

namespace {
// The longest pause between two connection tries; a call waits a little longer than that. Short,
// so that an app started before its host gets in within seconds of the host's start.
constexpr std::chrono::milliseconds kMaxReconnectBackoff{2500};
constexpr auto kHelloDeadline = std::chrono::seconds(10);
// How long one watch of the channel's state lasts before it is renewed: a watch cannot be cancelled,
// so this is also how long the connection's end may wait for its watching thread.
constexpr auto kWatchRenewal = std::chrono::milliseconds(200);
static_assert(NetConnection::kReconnectWait > kMaxReconnectBackoff * 1.2, "longer than a try with jitter");

// Reachability as a channel state leaves it: lost on a failed connection try or when the connection
// that was ready goes (the host closed it, or it stopped answering the pings), back once ready. The
// channel never idles (GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS), so a ready channel leaves READY only so.
bool noteReachability(bool& reachable, grpc_connectivity_state& last, grpc_connectivity_state state) {
    const bool was = reachable;
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE ||
        (last == GRPC_CHANNEL_READY && state != GRPC_CHANNEL_READY))
        reachable = false;
    else if (state == GRPC_CHANNEL_READY)
        reachable = true;
    last = state;
    return reachable != was;
}
} // namespace

struct NetConnection::Handshake {
    std::unique_ptr<lexaro::net::Handshake::Stub> stub;
};

// What the watching thread uses; the connection ends the thread before it lets go of this.
struct NetConnection::StateWatch {
    grpc::CompletionQueue queue;
    std::shared_ptr<grpc::Channel> channel;
    std::function<void(bool)> changed;
    // Held while a watch is armed and while the queue is shut down, so that none is armed after.
    std::mutex mutex;
    bool stopped = false;
    backend::Worker thread{"lx-reachable"}; // last: ends first
};

NetConnection::NetConnection() : calls_(std::make_unique<UnaryCalls>(*this)) {}

NetConnection::~NetConnection() {
    calls_.reset();
    if (watch_) {
        {
            std::lock_guard lock(watch_->mutex);
            watch_->stopped = true;
            watch_->queue.Shutdown();
        }
        // Waits for the last watch to expire, at most kWatchRenewal; no change is told after it.
        watch_->thread.stop();
    }
}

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
    // A ping every 3 s, idle or not and however long nothing was sent, finds a host that stopped
    // answering (hung, or behind a network that drops packets silently) within 6 s: the connection
    // is then closed, its calls fail and the channel reconnects. The host permits pings this often
    // (net/server/NetServer.cpp). Reconnection tries stay frequent, so a restarted host is found
    // within seconds.
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 3000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 3000);
    arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
    arguments.SetInt(GRPC_ARG_HTTP2_MIN_SENT_PING_INTERVAL_WITHOUT_DATA_MS, 3000);
    arguments.SetInt(GRPC_ARG_CLIENT_IDLE_TIMEOUT_MS, std::numeric_limits<int>::max());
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
    switch (status.error_code()) {
    case grpc::StatusCode::DEADLINE_EXCEEDED:
        return QStringLiteral("no answer from the host");
    case grpc::StatusCode::UNIMPLEMENTED:
        return QStringLiteral("this app needs a newer host");
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
    case grpc::StatusCode::PERMISSION_DENIED:
    case grpc::StatusCode::FAILED_PRECONDITION:
        if (!status.error_message().empty())
            return QString::fromStdString(status.error_message());
        return QStringLiteral("the host refused the call");
    case grpc::StatusCode::UNAVAILABLE:
        break;
    default:
        return QStringLiteral("the host is not available");
    }
    // The transport's reason, in the words of the system and of the TLS library it carries on.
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
    // gRPC's "Peer name N is not in peer certificate": a trusted certificate made out to another host.
    if (says({"not in peer certificate"}))
        return QStringLiteral("the host's certificate names another host");
    if (says({"ssl", "tls", "handshake", "certificate"}))
        return QStringLiteral("certificate not trusted");
    return QStringLiteral("the host is not available");
}

void NetConnection::checkProtocol(std::function<void(const std::optional<QString>& problem)> done) const {
    lexaro::net::Protocol request;
    request.set_version(net::kProtocolVersion);
    UnaryCalls::Options options(kHelloDeadline);
    options.waitForReconnect = false;
    options.authorize = false;
    calls_->run<lexaro::net::Protocol>(
        std::move(request), options,
        [stub = handshake_](auto* context, auto* req, auto* reply, auto callback) {
            stub->stub->async()->Hello(context, req, reply, std::move(callback));
        },
        [done = std::move(done)](const grpc::Status& status, const lexaro::net::Protocol& reply) {
            // A host from before the handshake does not know it.
            if (status.error_code() == grpc::StatusCode::UNIMPLEMENTED ||
                (status.ok() && reply.version() < net::kProtocolVersion))
                done(QStringLiteral("this app needs a newer host"));
            else if (!status.ok())
                done(problemOf(status));
            else if (reply.version() > net::kProtocolVersion)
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

void NetConnection::watchReachability(std::function<void(bool reachable)> changed) {
    watch_ = std::make_unique<StateWatch>();
    watch_->channel = channel_;
    watch_->changed = std::move(changed);
    watch_->thread.post([watch = watch_.get()] {
        bool reachable = true;
        grpc_connectivity_state last = GRPC_CHANNEL_IDLE;
        auto rearm = [&](grpc_connectivity_state state) {
            if (noteReachability(reachable, last, state) && watch->changed)
                watch->changed(reachable);
            std::lock_guard lock(watch->mutex);
            if (!watch->stopped)
                watch->channel->NotifyOnStateChange(state, std::chrono::system_clock::now() + kWatchRenewal,
                                                    &watch->queue, nullptr);
        };
        rearm(watch->channel->GetState(false));
        void* tag = nullptr;
        bool ok = false;
        while (watch->queue.Next(&tag, &ok))
            rearm(watch->channel->GetState(false));
    });
}

void NetConnection::authorize(grpc::ClientContext& context) const {
    std::lock_guard lock(mutex_);
    if (!token_.empty())
        context.AddMetadata(net::kSessionKey, token_);
}

void NetConnection::authorizeAs(grpc::ClientContext& context, const std::string& token) {
    context.AddMetadata(net::kSessionKey, token);
}

} // namespace platform
