#include "platform/LinkChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

Q_LOGGING_CATEGORY(lcLinks, "lexaro.links")

namespace platform {

namespace {
// A link is one line; anything longer is no link of ours.
constexpr qint64 kMaxLinkBytes = 4096;
const QByteArray kTaken = QByteArrayLiteral("ok\n");
} // namespace

QString linkServerName(const QString& path) {
    const QByteArray clean = QDir::cleanPath(path).toUtf8();
    return QStringLiteral("lexaro-links-") +
           QString::fromLatin1(QCryptographicHash::hash(clean, QCryptographicHash::Sha256).toHex().left(24));
}

QStringList linkServerNames(const QString& settingsFile, const QString& dataDir) {
    QStringList names;
    if (!dataDir.isEmpty())
        names << linkServerName(dataDir);
    names << linkServerName(settingsFile);
    return names;
}

bool forwardLink(const QString& serverName, const QString& url, const std::function<void()>& stillWaiting,
                 int patienceMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // A listening copy's socket accepts at once, however busy the copy; a socket that a crashed copy
    // left behind refuses at once.
    if (!socket.waitForConnected(patienceMs))
        return false;
    QByteArray line = url.toUtf8();
    line.replace('\n', ' ');
    socket.write(line + '\n');
    // Each wait ends early when the copy closes the connection, which it does only by answering or
    // by ending: while it is alive, it answers once its event loop runs.
    if (!socket.waitForBytesWritten(-1))
        return false;
    bool told = false;
    while (socket.bytesAvailable() < kTaken.size()) {
        if (socket.waitForReadyRead(told ? -1 : patienceMs))
            continue;
        if (socket.state() != QLocalSocket::ConnectedState)
            return false;
        told = true;
        if (stillWaiting)
            stillWaiting();
    }
    return socket.readAll().startsWith(kTaken);
}

LinkReceiver::LinkReceiver(QObject* parent) : QObject(parent) {}

bool LinkReceiver::listen(const QString& serverName) {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName)) {
        QLocalServer::removeServer(serverName);
        if (!server->listen(serverName))
            return false;
    }
    QLocalServer& listening = *server;
    connect(&listening, &QLocalServer::newConnection, this, [this, &listening] { accept(listening); });
    servers_.push_back(std::move(server));
    qCDebug(lcLinks) << "listening on" << serverName;
    return true;
}

void LinkReceiver::accept(QLocalServer& server) {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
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
            qCDebug(lcLinks) << "another start came here" << (url.isEmpty() ? "" : "with a link");
            emit broughtForward();
            if (!url.isEmpty())
                emit linkReceived(url);
        });
    }
}

} // namespace platform
