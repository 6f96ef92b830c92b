#pragma once
// Conversions between the host clock's time points, stored timestamps and the ISO 8601 text that
// the time callables answer with.

#include "backend/base/Clock.h"
#include "docmodel/Value.h"

#include <string>

namespace backend {

[[nodiscard]] inline docs::Timestamp toTimestamp(TimePoint t) {
    return docs::Timestamp{
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()};
}

[[nodiscard]] inline TimePoint fromTimestamp(docs::Timestamp t) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::microseconds(t.micros)));
}

struct CivilTime {
    int year, month, day, hour, minute, second, millis;
};
// The UTC calendar date and time of day, to the millisecond.
[[nodiscard]] CivilTime civilTime(TimePoint t);

// UTC with milliseconds and "Z", e.g. "2025-03-12T09:45:00.123Z".
[[nodiscard]] std::string isoMillis(TimePoint t);

} // namespace backend
