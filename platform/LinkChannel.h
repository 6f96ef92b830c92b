#pragma once
// How `lexaro --open-link URL` hands a mail link to the copy of the app that holds the data
// directory: a local socket whose name comes from that directory, so two copies with different data
// never receive each other's links. The socket is open to its owner only.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace platform {

// The socket name for a data directory (an absolute path).
[[nodiscard]] QString linkServerName(const QString& dataDir);

// Sends `url` to the copy listening on `serverName` and waits for it to take the link; false when no
// copy listens there or it did not answer within `timeoutMs`.
[[nodiscard]] bool forwardLink(const QString& serverName, const QString& url, int timeoutMs = 3000);

// The running copy's end: every link handed over arrives through linkReceived, on the main thread.
class LinkReceiver : public QObject {
    Q_OBJECT

public:
    explicit LinkReceiver(QObject* parent = nullptr);

    // Listens on `serverName`. Call only while holding the data directory: a socket left behind by
    // a copy that crashed is taken over.
    bool listen(const QString& serverName);

signals:
    void linkReceived(const QString& url);

private:
    void accept();

    QLocalServer server_;
};

} // namespace platform
