#pragma once
// Dates: strict ISO 8601 parsing (fractional seconds and a zone designator required), GMT
// formatting, and conversion between store timestamps and QDateTime.

#include "docmodel/Value.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace platform {

// "2026-12-13T07:42:12.123Z" or with an offset ("+01:00"); nullopt for anything else.
[[nodiscard]] std::optional<QDateTime> parseIso8601(const QString& text);
// ISO 8601 in GMT with milliseconds: "2026-12-13T07:42:12.123Z".
[[nodiscard]] QString formatIso8601Gmt(const QDateTime& when);
[[nodiscard]] QDateTime toDateTime(docs::Timestamp t);
[[nodiscard]] docs::Timestamp toTimestamp(const QDateTime& when);

} // namespace platform
