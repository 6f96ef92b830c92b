#pragma once
// The app's scheduler: the system clock, QTimer on the main thread and the system time zone.

#include "platform/Scheduler.h"

#include <QObject>
#include <memory>

namespace platform {

class QtScheduler final : public Scheduler {
public:
    // Create on the main thread; timers and delayed work die with it.
    QtScheduler();
    ~QtScheduler() override;

    [[nodiscard]] QDateTime now() const override;
    TimerHandle startRepeating(int intervalMs, std::function<void()> tick) override;
    void runAfter(int delayMs, std::function<void()> work) override;
    [[nodiscard]] QTimeZone timeZone() const override;

private:
    std::unique_ptr<QObject> context_;
};

} // namespace platform
