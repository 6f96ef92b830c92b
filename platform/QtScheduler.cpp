/*
 * Implements the Scheduler on Qt. Every timer and every piece of delayed work is parented to one
 * private QObject, so destroying the scheduler ends them all. Times are UTC from the system clock.
 */
#include "platform/QtScheduler.h"

#include <QPointer>
#include <QTimer>

namespace platform {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

QDateTime QtScheduler::now() const {
    return QDateTime::currentDateTimeUtc();
}

TimerHandle QtScheduler::startRepeating(int intervalMs, std::function<void()> tick) {
    auto* timer = new QTimer(context_.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    // The timer is its own context object, so tick stops firing once the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, std::move(tick));
    timer->start();
    // A QPointer makes the stopper do nothing if the scheduler has already destroyed the timer.
    QPointer<QTimer> guard(timer);
    return TimerHandle([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

void QtScheduler::runAfter(int delayMs, std::function<void()> work) {
    QTimer::singleShot(std::max(delayMs, 0), Qt::PreciseTimer, context_.get(), std::move(work));
}

QTimeZone QtScheduler::timeZone() const {
    return QTimeZone::systemTimeZone();
}

} // namespace platform
