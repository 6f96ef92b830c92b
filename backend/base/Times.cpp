/*
 * Splits a time point into UTC calendar fields with the chrono calendar types, rounding toward the
 * past to whole milliseconds, and formats them as ISO 8601.
 */
#include "backend/base/Times.h"

#include <cstdio>

namespace backend {

CivilTime civilTime(TimePoint t) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(t);
    // floor, so 1 ms before the epoch gives 1969-12-31 23:59:59.999 rather than a negative time of
    // day.
    const auto day = floor<days>(ms);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(ms - day);
    return {int(date.year()),
            int(unsigned(date.month())),
            int(unsigned(date.day())),
            int(time.hours().count()),
            int(time.minutes().count()),
            int(time.seconds().count()),
            int(time.subseconds().count())};
}

std::string isoMillis(TimePoint t) {
    const CivilTime c = civilTime(t);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", c.year, c.month, c.day, c.hour,
                  c.minute, c.second, c.millis);
    return text;
}

} // namespace backend
