/*
 * Implements the two clocks. SystemClock waits for a real deadline, while VirtualClock waits until
 * its stored time, moved only by advance or set, reaches the deadline. In both, wake() makes every
 * waiter check stopRequested again.
 */
#include "backend/base/Clock.h"

namespace backend {

void SystemClock::waitUntil(TimePoint deadline, const std::function<bool()>& stopRequested) {
    std::unique_lock lock(mutex_);
    // An empty stopRequested counts as never stopping.
    cv_.wait_until(lock, deadline, [&] { return stopRequested && stopRequested(); });
}

void SystemClock::wake() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

TimePoint VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::advance(std::chrono::microseconds by) {
    {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    cv_.notify_all();
}

void VirtualClock::set(TimePoint to) {
    {
        std::lock_guard lock(mutex_);
        now_ = to;
    }
    cv_.notify_all();
}

void VirtualClock::waitUntil(TimePoint deadline, const std::function<bool()>& stopRequested) {
    std::unique_lock lock(mutex_);
    // There is no timeout: a waiter checks again only after advance, set or wake.
    cv_.wait(lock, [&] { return now_ >= deadline || (stopRequested && stopRequested()); });
}

void VirtualClock::wake() {
    std::lock_guard lock(mutex_);
    cv_.notify_all();
}

} // namespace backend
