#pragma once
// A cancellable wait on the app's scheduler, for screens: start() waits `interval` ms, then emits
// triggered() on the main thread unless cancel() came first. Tests step it with their manual clock.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class DelayedTask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)

public:
    using QObject::QObject;

    [[nodiscard]] int interval() const { return interval_; }
    void setInterval(int ms);
    [[nodiscard]] bool pending() const { return pending_; }

    // Starts the wait afresh; a wait already running is dropped.
    Q_INVOKABLE void start();
    // Drops the running wait; true when one was running.
    Q_INVOKABLE bool cancel();

signals:
    void intervalChanged();
    void pendingChanged();
    void triggered();

private:
    void setPending(bool pending);

    int interval_ = 0;
    bool pending_ = false;
    // Tells a wait that fires apart from the one still wanted.
    quint64 generation_ = 0;
};
