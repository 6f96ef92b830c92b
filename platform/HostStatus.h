#pragma once
// What the screens say about a network game host: its NAME:PORT, whether the connection is up, and
// why the anonymous sign-in keeps failing. With the embedded host the name stays empty and the
// connection counts as up. Main thread.

#include <QObject>
#include <QString>

namespace platform {

class HostStatus : public QObject {
    Q_OBJECT

public:
    // The one instance, for the app's lifetime.
    static HostStatus& instance();

    [[nodiscard]] const QString& host() const { return host_; }
    [[nodiscard]] bool connected() const { return connected_; }
    // Empty while the sign-in has not failed since it last succeeded.
    [[nodiscard]] const QString& signInProblem() const { return signInProblem_; }

    void setHost(const QString& host);
    void setConnected(bool connected);
    void setSignInProblem(const QString& problem);

signals:
    void changed();

private:
    HostStatus() = default;

    QString host_;
    bool connected_ = true;
    QString signInProblem_;
};

} // namespace platform
