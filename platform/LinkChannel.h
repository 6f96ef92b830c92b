#pragma once
// How a second start of the app reaches the copy already running: `lexaro --open-link URL` hands
// over a mail link, a plain start only asks that copy to come forward. A copy answers on a local
// socket named after its settings file and, with the embedded host, one named after its data
// directory, so copies with other settings or other data never receive each other's links. The
// sockets are open to their owner only.

#include <QLocalServer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcLinks)

namespace platform {

// The socket name for a settings file or a data directory (an absolute path).
[[nodiscard]] QString linkServerName(const QString& path);

// The sockets of the copy that uses `settingsFile` and, unless empty, the embedded host's
// `dataDir`: the data directory's first, since a mail link belongs to that host.
[[nodiscard]] QStringList linkServerNames(const QString& settingsFile, const QString& dataDir);

// Sends `url` (empty: only come forward) to the copy listening on `serverName` and waits for it to
// take it as long as that copy is alive: a copy busy drawing its first frames on a loaded machine
// answers late, and one that ends closes the connection. `stillWaiting` is called once when no answer
// came within `patienceMs`. False when no copy listens there or it ended without taking the link.
[[nodiscard]] bool forwardLink(const QString& serverName, const QString& url,
                               const std::function<void()>& stillWaiting = {}, int patienceMs = 3000);

// The running copy's end: every start handed over arrives through broughtForward, and its link, if
// any, then through linkReceived, on the main thread.
class LinkReceiver : public QObject {
    Q_OBJECT

public:
    explicit LinkReceiver(QObject* parent = nullptr);

    // Listens on `serverName` too. Call only once no copy answered on it: a socket left behind by
    // a copy that crashed is taken over.
    bool listen(const QString& serverName);

signals:
    void broughtForward();
    void linkReceived(const QString& url);

private:
    void accept(QLocalServer& server);

    std::vector<std::unique_ptr<QLocalServer>> servers_;
};

} // namespace platform
