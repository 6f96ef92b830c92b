#pragma once
// Delayed work on the main thread for QML, through the app's one Scheduler, so that tests step it
// with their manual clock. Scheduled work is never cancelled.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace platform {

class MainQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static MainQueue* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Calls `method` (no arguments) of `receiver` `seconds` from now; 0, less or no number at all
    // means the next turn of the main loop. Nothing runs if the receiver is gone by then.
    Q_INVOKABLE void runAfter(double seconds, QObject* receiver, const QString& method);

    [[nodiscard]] static int delayMs(double seconds);

private:
    using QObject::QObject;
};

} // namespace platform
