#include "platform/ui/Figures.h"

#include <QJSEngine>
#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Doubles hold every whole number up to 2^53 exactly; a figure rounded beyond that is not exact.
constexpr double exactLimit = 9007199254740992.0;

// Round half away from zero, or nothing when the value cannot be rounded exactly.
std::optional<double> roundExactly(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= exactLimit)
        return std::nullopt;
    return std::round(value);
}

// Whole seconds, truncated toward zero; nothing when the value is not finite or has no whole form.
std::optional<qint64> wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) >= exactLimit)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(seconds));
}

// Fixed decimals in the C locale; a negative zero keeps its sign, which QString::number drops.
QString fixed(double value, int decimals) {
    const QString text = QString::number(value, 'f', decimals);
    return std::signbit(value) && !text.startsWith(QLatin1Char('-')) ? QLatin1Char('-') + text : text;
}

} // namespace

Figures* Figures::create(QQmlEngine*, QJSEngine*) {
    static Figures* const figures = new Figures; // lives until the process ends
    QJSEngine::setObjectOwnership(figures, QJSEngine::CppOwnership);
    return figures;
}

QString Figures::gameRating(double topNRating) {
    const auto tenths = roundExactly(topNRating * 1000 * 10);
    return tenths ? fixed(*tenths / 10, 2) : QString();
}

QString Figures::gameRatingChange(double ratingDelta) {
    const auto hundredths = roundExactly(ratingDelta * 10000 * 10);
    if (!hundredths)
        return {};
    // A negative change that rounds to zero is still shown as a loss, "-0.00".
    return ratingDelta < 0 ? fixed(*hundredths / 100, 2)
                           : QLatin1Char('+') + fixed(std::fabs(*hundredths) / 100, 2);
}

QString Figures::scoreboardChange(double delta) {
    const auto tenths = roundExactly(delta * 1000);
    if (!tenths)
        return {};
    const QString figure = fixed(*tenths / 100, 1);
    return delta > 0 ? QLatin1Char('+') + figure : figure;
}

QString Figures::leaderboardRating(double rating) {
    const auto tenths = roundExactly(rating * 1000 * 10);
    if (!tenths)
        return {};
    const auto whole = static_cast<qint64>(std::trunc(*tenths / 10));
    return QString::number(whole);
}

QString Figures::profileRating(double rating) {
    const auto tenths = roundExactly(rating * 10000);
    return tenths ? fixed(*tenths / 10, 1) : QString();
}

QString Figures::ordinal(double number) {
    if (!std::isfinite(number) || std::fabs(number) >= exactLimit || std::trunc(number) != number)
        return {};
    const auto n = static_cast<qint64>(number);
    const qint64 magnitude = n < 0 ? -n : n;
    const char* suffix = "th";
    if (magnitude % 100 < 11 || magnitude % 100 > 13) {
        switch (magnitude % 10) {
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
    return QString::number(n) + QLatin1String(suffix);
}

double Figures::ratingChartValue(double rating) {
    const double value = std::trunc(rating * 1000);
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

int Figures::ratingAxisLowerBound(const QList<double>& ratings) {
    double lowest = 1;
    double highest = 0;
    for (const double rating : ratings) {
        if (!std::isfinite(rating))
            continue;
        if (rating < lowest)
            lowest = rating;
        if (highest < rating)
            highest = rating;
    }
    const double bound = std::trunc(lowest * 1000) - std::trunc(1000 - highest * 1000);
    constexpr double top = 1000;
    constexpr double bottom = std::numeric_limits<int>::min();
    if (!std::isfinite(bound) || bound < bottom)
        return static_cast<int>(bottom);
    return static_cast<int>(std::min(bound, top));
}

QString Figures::ownRelativeTime(double secondsAgo) {
    const auto s = wholeSeconds(secondsAgo);
    if (!s)
        return {};
    if (*s <= 219)
        return QStringLiteral("Just now");
    if (*s <= 3599)
        return QString::number(*s / 60) + QStringLiteral(" mins ago");
    if (*s <= 86399)
        return QString::number(*s / 3600) + QStringLiteral(" hours ago");
    return QString::number(*s / 86400) + QStringLiteral(" days ago");
}

QString Figures::otherRelativeTime(double secondsAgo) {
    const auto s = wholeSeconds(secondsAgo);
    if (!s)
        return {};
    if (*s <= 199)
        return QStringLiteral("Just now");
    if (*s <= 59999)
        return QStringLiteral("Today");
    if (*s <= 119999)
        return QStringLiteral("Yesterday");
    return QString::number(*s / 86400) + QStringLiteral(" days ago");
}

QString Figures::lastOnline(double secondsAgo) {
    const auto s = wholeSeconds(secondsAgo);
    if (!s || *s <= 0)
        return {};
    // Past the first minutes the line words the age as the own game rows do.
    return *s <= 219 ? QStringLiteral("Last online: now")
                     : QStringLiteral("Last online: ") + ownRelativeTime(secondsAgo);
}

QString Figures::dateCaption(const QDateTime& when) {
    if (!when.isValid())
        return {};
    // A fixed pattern: the locale's long format would add the weekday and the zone.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(when.toLocalTime(), QStringLiteral("MMMM d, yyyy 'at' h:mm AP"));
}
