#pragma once
// A scheduler whose time moves only when the test says so.
//
//   ManualScheduler clock;                    // now() == ManualScheduler::defaultStart()
//   auto t = clock.startRepeating(1000, tick);
//   clock.advance(85'000);                    // tick runs 85 times, each at its own now()
//
// advance(ms) runs every timer tick and delayed work falling due up to the new time, in time order
// (equal times in the order they were scheduled), with now() set to each one's due time while it
// runs; work scheduled meanwhile runs too when it falls due within the step. Nothing runs outside
// advance(): runAfter(0, f) runs on the next advance(0) (or any longer advance), never from the
// event loop, so a test decides exactly when delayed work happens.

#include "platform/Scheduler.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdint>
#include <memory>
#include <vector>

namespace lexaro::test {

class ManualScheduler final : public platform::Scheduler {
public:
    // 2026-03-14 12:00:00 UTC.
    [[nodiscard]] static QDateTime defaultStart();
    explicit ManualScheduler(QDateTime start = defaultStart(), const QTimeZone& zone = QTimeZone::utc());

    [[nodiscard]] QDateTime now() const override { return now_; }
    platform::TimerHandle startRepeating(int intervalMs, std::function<void()> tick) override;
    void runAfter(int delayMs, std::function<void()> work) override;
    [[nodiscard]] QTimeZone timeZone() const override { return zone_; }

    void advance(qint64 ms);
    void setTimeZone(const QTimeZone& zone) { zone_ = zone; }
    [[nodiscard]] int activeTimerCount() const;
    [[nodiscard]] int pendingWorkCount() const;

private:
    struct Entry {
        qint64 due = 0; // ms since the epoch
        uint64_t order = 0;
        int interval = 0; // 0: delayed work, run once
        std::function<void()> work;
        std::shared_ptr<bool> active;
    };
    std::vector<Entry> entries_;
    QDateTime now_;
    QTimeZone zone_;
    uint64_t nextOrder_ = 0;
    bool advancing_ = false;
};

} // namespace lexaro::test
