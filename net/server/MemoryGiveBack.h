#pragma once
// Gives the memory that listener streams held back to the system once they end: the allocator
// keeps freed pages for reuse, so after a flood of streams the host would stay at its peak.
// Trims on a thread of its own, at most once an interval however many streams end. Thread-safe.

#include "backend/base/Worker.h"

#include <atomic>
#include <chrono>

namespace net {

class MemoryGiveBack {
public:
    // Often enough that a flood's memory is back within seconds, seldom enough that a trim (tens of
    // milliseconds on a large heap, with the allocator's locks held) costs the calls nothing measurable.
    static constexpr std::chrono::seconds kInterval{2};

    // Asks for a trim: at once when none ran within the interval, else when the interval is over.
    void request();
    // Trims done so far.
    [[nodiscard]] int trims() const;

private:
    std::atomic<bool> wanted_ = false; // a trim is queued and has not begun
    std::atomic<int> trims_ = 0;
    backend::Worker worker_{"lx-give-back", 1, backend::AtStop::DropQueued};
};

} // namespace net
