#pragma once
// The app side's one clock and scheduler: every "now", repeating timer and delayed work goes
// through it. QTimer on the main thread in the app (QtScheduler), a manual clock in tests.

#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <memory>

namespace platform {

// A repeating timer's handle. Copies share the timer; stop() is idempotent.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::function<void()> stopper)
        : state_(std::make_shared<State>(State{std::move(stopper)})) {}
    void stop() {
        if (state_ && state_->stopper) {
            auto s = std::move(state_->stopper);
            state_->stopper = nullptr;
            s();
        }
    }
    [[nodiscard]] bool isActive() const { return state_ && state_->stopper; }

private:
    struct State {
        std::function<void()> stopper;
    };
    std::shared_ptr<State> state_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Calls tick every intervalMs on the main thread until stopped.
    virtual TimerHandle startRepeating(int intervalMs, std::function<void()> tick) = 0;
    // Runs work once on the main thread after delayMs (0: on the next turn of the event loop).
    virtual void runAfter(int delayMs, std::function<void()> work) = 0;
    // The calendar's time zone, for day differences.
    [[nodiscard]] virtual QTimeZone timeZone() const = 0;
};

} // namespace platform
