/*
 * Turns seconds-ago counts, a stored rating and a place number into the texts the profile and
 * history show. The own-row text and the last-online text share one minutes, hours and days
 * ladder, while other players' rows use a coarser ladder of fixed words.
 */
#include "account/ProfileWording.h"

#include <cmath>

namespace {
// N followed by the unit's words; the words stay plural for 1.
QString ago(qint64 n, const char* unit) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + QStringLiteral(" ago");
}

// The minutes, hours and days wording both the own rows and the last-online line use.
QString minutesHoursDays(qint64 s) {
    // Each unit truncates: 220 gives "3 mins ago", 3599 gives "59 mins ago" and 3600 gives "1
    // hours ago".
    if (s < 3600)
        return ago(s / 60, "mins");
    if (s < 86400)
        return ago(s / 3600, "hours");
    return ago(s / 86400, "days");
}
} // namespace

QString ownRelativeTime(qint64 s) {
    return s <= 219 ? QStringLiteral("Just now") : minutesHoursDays(s);
}

QString otherRelativeTime(qint64 s) {
    // For example, 70000 gives "Yesterday", and 200000 gives 200000 / 86400 = 2, so "2 days ago".
    if (s <= 199)
        return QStringLiteral("Just now");
    if (s <= 59999)
        return QStringLiteral("Today");
    if (s <= 119999)
        return QStringLiteral("Yesterday");
    return ago(s / 86400, "days");
}

QString lastOnlineText(qint64 s) {
    if (s <= 0)
        return {};
    if (s <= 219)
        return QStringLiteral("Last online: now");
    return QStringLiteral("Last online: ") + minutesHoursDays(s);
}

QString ratingTileText(double rating) {
    // Four decimals of the stored value are one decimal of rating * 1000: 0.61234 gives 6123.4,
    // rounds to 6123 and prints "612.3".
    const double tenths = std::round(rating * 10000.0);
    return QString::asprintf("%.1f", tenths / 10.0);
}

QString ordinalText(qint64 number) {
    // The suffix is chosen on the absolute value, so -1 prints "-1st". When the last two digits
    // are 11 to 13 the suffix stays "th": 112 is "112th", but 122 is "122nd".
    const qint64 n = number < 0 ? -number : number;
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        switch (n % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return QString::number(number) + QLatin1String(suffix);
}
