/*
 * Validates and converts the sign-up form's age text and formats the alert-duration setting, all
 * on top of one strict integer reader; AccountForms passes debug lines to the platform writer and
 * reads the contact address from the installed constants.
 */
#include "account/AccountForms.h"

#include "platform/AppConstants.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <QLocale>
#include <cmath>

#include <limits>
#include <optional>

namespace account {

namespace {
// Strict decimal: an optional "+" or "-", then one or more ASCII digits, within 64 bits.
std::optional<qint64> readInteger(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    const bool negative = text[0] == u'-';
    if (text[0] == u'+' || text[0] == u'-')
        ++i;
    // A lone "+" or "-" has no digits after it and is rejected.
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the smallest 64-bit value too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Overflow is tested before the step: value * 10 - digit stays at or above the minimum
        // only when value is at least (min + digit) / 10, which truncates toward zero.
        // "-9223372036854775808" fits; "9223372036854775808" also reaches the minimum here but
        // fails the sign check below.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}
} // namespace

QString checkAge(const QString& age) {
    const std::optional<qint64> value = readInteger(age);
    // Both ends are exclusive: "18", "+18" and "018" give good, while "17", "120", " 18" and
    // "18.0" give bad.
    return value && *value > 17 && *value < 120 ? QStringLiteral("good") : QStringLiteral("bad");
}

QString filterAgeDigits(const QString& text) {
    QString digits;
    // Only ASCII digits are kept, so "1a2" becomes "12" and any sign is dropped.
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

qint64 ageValue(const QString& age) {
    // Unreadable text such as "12a" gives 0, and a readable negative such as "-5" comes back as
    // -5.
    return readInteger(age).value_or(0);
}

double alertDuration(double seconds) {
    // Scaled, rounded and scaled back: 0.30000000000000004 becomes 3.0000000000000004, rounds to 3
    // and returns 0.3; an exact half such as 1.25 gives 12.5 and rounds away from zero to 1.3.
    return std::round(seconds * 10) / 10;
}

QString alertDurationLabel(double seconds) {
    return QStringLiteral("Duration of alerts: ") +
           QLocale().toString(alertDuration(seconds), 'g', QLocale::FloatingPointShortest) +
           QStringLiteral("s");
}

} // namespace account

void AccountForms::debugLog(const QString& line) {
    platform::debugLog(line);
}

QString AccountForms::contactEmail() {
    const platform::AppConstants* constants = platform::services().constants;
    return constants ? constants->contactEmail : QString();
}
