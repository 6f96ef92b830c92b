/*
 * Each start() tags its wait with a new generation number, and the scheduled callback fires only
 * if the object still exists, is still pending and holds that same number. A restart or a cancel
 * therefore silently voids every earlier wait.
 */
#include "app/DelayedTask.h"

#include "platform/Scheduler.h"
#include "platform/Services.h"

#include <QPointer>

void DelayedTask::setInterval(int ms) {
    if (interval_ == ms)
        return;
    interval_ = ms;
    emit intervalChanged();
}

void DelayedTask::setPending(bool pending) {
    if (pending_ == pending)
        return;
    pending_ = pending;
    emit pendingChanged();
}

void DelayedTask::start() {
    platform::Scheduler* scheduler = platform::services().scheduler;
    if (!scheduler)
        return;
    // For example, calling start() twice sets the generation to 1 and then 2, so the first
    // callback sees 2, not 1, and returns.
    const quint64 generation = ++generation_;
    setPending(true);
    scheduler->runAfter(interval_, [self = QPointer<DelayedTask>(this), generation] {
        if (!self || !self->pending_ || self->generation_ != generation)
            return;
        self->setPending(false);
        emit self->triggered();
    });
}

bool DelayedTask::cancel() {
    if (!pending_)
        return false;
    ++generation_;
    setPending(false);
    return true;
}
