#include "platform/NetConnection.h"

#include "net/Wire.h"

#include <QFile>
#include <grpcpp/grpcpp.h>

namespace platform {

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
    arguments.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 5000);
    arguments.SetMaxReceiveMessageSize(net::kMaxMessageBytes);
    std::shared_ptr<NetConnection> connection(new NetConnection);
    connection->host_ = host;
    connection->channel_ = grpc::CreateCustomChannel(address, credentials, arguments);
    return connection;
}

void NetConnection::setSessionToken(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

void NetConnection::authorize(grpc::ClientContext& context) const {
    std::lock_guard lock(mutex_);
    if (!token_.empty())
        context.AddMetadata(net::kSessionKey, token_);
}

} // namespace platform
