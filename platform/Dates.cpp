/*
 * Converts between ISO 8601 text, QDateTime and store timestamps, with every result in UTC.
 */
#include "platform/Dates.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace platform {

std::optional<QDateTime> parseIso8601(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.(\d{1,9})(Z|[+-]\d{2}:?\d{2})$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern's two digits still allow month 13 or hour 24, so QDate and QTime validity
    // rejects them.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The fraction is padded and then cut to milliseconds: "5" becomes "500", and "123456" becomes
    // "123", truncated rather than rounded.
    const QString frac = (m.captured(7) + QStringLiteral("00")).left(3);
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), frac.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = m.captured(8);
    if (zone != QLatin1String("Z")) {
        // The offset is read with or without a colon: "+05:30" and "+0530" both give 5 h 30 min,
        // which is 19800 seconds, negated for '-'.
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.mid(2, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

QString formatIso8601Gmt(const QDateTime& when) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime toDateTime(docs::Timestamp t) {
    // Microseconds are cut to milliseconds by integer division toward zero.
    return QDateTime::fromMSecsSinceEpoch(t.micros / 1000, QTimeZone::utc());
}

docs::Timestamp toTimestamp(const QDateTime& when) {
    return docs::Timestamp::fromMillis(when.toMSecsSinceEpoch());
}

} // namespace platform
