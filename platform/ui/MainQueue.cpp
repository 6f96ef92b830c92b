/*
 * Turns a QML request into a delayed call on the app's Scheduler: the delay in seconds becomes
 * whole milliseconds, and the receiver is held weakly so a call to a destroyed object is skipped.
 */
#include "platform/ui/MainQueue.h"

#include "platform/Scheduler.h"
#include "platform/Services.h"

#include <QJSEngine>
#include <QPointer>
#include <cmath>
#include <limits>

namespace platform {

MainQueue* MainQueue::create(QQmlEngine*, QJSEngine*) {
    static MainQueue* const queue = new MainQueue; // lives until the process ends
    QJSEngine::setObjectOwnership(queue, QJSEngine::CppOwnership);
    return queue;
}

int MainQueue::delayMs(double seconds) {
    if (!(seconds > 0)) // also NaN
        return 0;
    // Rounded to the nearest millisecond: 1.2345 s gives 1235 ms and 0.0004 s gives 0; delays at
    // or beyond the int range are clamped to its maximum.
    const double ms = std::round(seconds * 1000);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

void MainQueue::runAfter(double seconds, QObject* receiver, const QString& method) {
    Scheduler* scheduler = services().scheduler;
    // Without an installed scheduler or a receiver the request is dropped without a message.
    if (!scheduler || !receiver)
        return;
    scheduler->runAfter(delayMs(seconds), [target = QPointer<QObject>(receiver), name = method.toUtf8()] {
        if (target)
            QMetaObject::invokeMethod(target, name.constData());
    });
}

} // namespace platform
