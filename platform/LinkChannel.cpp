#include "platform/LinkChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace platform {

namespace {
// A link is one line; anything longer is no link of ours.
constexpr qint64 kMaxLinkBytes = 4096;
const QByteArray kTaken = QByteArrayLiteral("ok\n");
} // namespace

QString linkServerName(const QString& dataDir) {
    const QByteArray path = QDir::cleanPath(dataDir).toUtf8();
    return QStringLiteral("lexaro-links-") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

bool forwardLink(const QString& serverName, const QString& url, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray line = url.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < kTaken.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readAll().startsWith(kTaken);
}

LinkReceiver::LinkReceiver(QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &LinkReceiver::accept);
}

bool LinkReceiver::listen(const QString& serverName) {
    if (server_.listen(serverName))
        return true;
    QLocalServer::removeServer(serverName);
    return server_.listen(serverName);
}

void LinkReceiver::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxLinkBytes)
                    socket->abort();
                return;
            }
            const QString url = QString::fromUtf8(socket->readLine(kMaxLinkBytes + 1)).trimmed();
            socket->write(kTaken);
            socket->disconnectFromServer();
            emit linkReceived(url);
        });
    }
}

} // namespace platform
