#pragma once
// The host's clock: the system clock in the app, a virtual clock in tests that starts at the real
// current time (so the app's own "now" agrees with it) and moves only when told.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace backend {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual TimePoint now() const = 0;
    // Blocks until now() >= deadline or wake() is called; returns at once when the deadline passed.
    virtual void waitUntil(TimePoint deadline, const std::function<bool()>& stopRequested) = 0;
    // Wakes every waiter (used on shutdown and when the virtual clock moves).
    virtual void wake() = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] TimePoint now() const override { return std::chrono::system_clock::now(); }
    void waitUntil(TimePoint deadline, const std::function<bool()>& stopRequested) override;
    void wake() override;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

class VirtualClock final : public Clock {
public:
    VirtualClock() : now_(std::chrono::system_clock::now()) {}
    explicit VirtualClock(TimePoint start) : now_(start) {}
    [[nodiscard]] TimePoint now() const override;
    void advance(std::chrono::microseconds by);
    void set(TimePoint to);
    void waitUntil(TimePoint deadline, const std::function<bool()>& stopRequested) override;
    void wake() override;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    TimePoint now_;
};

} // namespace backend
