/*
 * A virtual clock for tests. startRepeating and runAfter add entries to entries_, each with an
 * absolute due time, a sequence number and a shared active flag, and nothing runs until advance
 * walks them. advance keeps picking the earliest active entry, moves now to its due time,
 * reschedules or retires it and runs it, then sets now to the target. Cancelling through a
 * TimerHandle only clears the flag; the entry is erased on advance's next pass.
 */
#include "tests/support/ManualScheduler.h"

#include <QtGlobal>
#include <algorithm>

namespace lexaro::test {

QDateTime ManualScheduler::defaultStart() {
    return QDateTime(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
}

ManualScheduler::ManualScheduler(QDateTime start, const QTimeZone& zone)
    : now_(std::move(start)), zone_(zone) {}

platform::TimerHandle ManualScheduler::startRepeating(int intervalMs, std::function<void()> tick) {
    Q_ASSERT(intervalMs > 0);
    auto active = std::make_shared<bool>(true);
    entries_.push_back(
        {now_.toMSecsSinceEpoch() + intervalMs, nextOrder_++, intervalMs, std::move(tick), active});
    // The handle only clears the flag. The entry leaves entries_ the next time advance sweeps it.
    return platform::TimerHandle([active] { *active = false; });
}

void ManualScheduler::runAfter(int delayMs, std::function<void()> work) {
    // A negative delay is clamped to 0, so the work runs on the next advance. An interval of 0
    // marks the entry as run-once.
    entries_.push_back({now_.toMSecsSinceEpoch() + std::max(delayMs, 0), nextOrder_++, 0, std::move(work),
                        std::make_shared<bool>(true)});
}

void ManualScheduler::advance(qint64 ms) {
    // A tick that called advance would modify and walk entries_ while the outer loop still holds
    // an iterator into it.
    Q_ASSERT_X(!advancing_, "ManualScheduler::advance", "called from inside a tick");
    Q_ASSERT(ms >= 0);
    advancing_ = true;
    // The target is fixed before anything runs, so work scheduled during the step runs in this
    // same call if it falls due by the target.
    const qint64 target = now_.toMSecsSinceEpoch() + ms;
    while (true) {
        std::erase_if(entries_, [](const Entry& e) { return !*e.active; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            // Equal due times fall back to order. A repeating timer takes a new order after each
            // tick, so it goes after other entries already due at the same time.
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == entries_.end() || next->due > target)
            break;
        now_ = QDateTime::fromMSecsSinceEpoch(next->due, now_.timeZone());
        // The work is copied because work() may push into entries_, reallocating it and
        // invalidating next.
        std::function<void()> work = next->work;
        if (next->interval > 0) {
            // For example, an interval of 1000 started at time T is due at T+1000, then T+2000.
            // advance(2500) runs those two ticks, leaves now at T+2500 and the timer due at
            // T+3000.
            next->due += next->interval;
            next->order = nextOrder_++;
        } else {
            *next->active = false;
        }
        work(); // may add entries: `next` is not used after this
    }
    // now ends at the target even when nothing was due.
    now_ = QDateTime::fromMSecsSinceEpoch(target, now_.timeZone());
    advancing_ = false;
}

int ManualScheduler::activeTimerCount() const {
    // Repeating timers have a positive interval, and delayed work has 0.
    return int(std::count_if(entries_.begin(), entries_.end(),
                             [](const Entry& e) { return e.interval > 0 && *e.active; }));
}

int ManualScheduler::pendingWorkCount() const {
    return int(std::count_if(entries_.begin(), entries_.end(),
                             [](const Entry& e) { return e.interval == 0 && *e.active; }));
}

} // namespace lexaro::test
