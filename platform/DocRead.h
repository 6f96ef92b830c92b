#pragma once
// Qt-side readers of document maps: the key's value when present and of the read type,
// otherwise the default. A value of another type counts as missing.

#include "docmodel/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <string_view>

namespace platform {

[[nodiscard]] QString readText(const docs::Map& m, const char* key, const QString& def = {});
[[nodiscard]] qint64 readInt(const docs::Map& m, const char* key, qint64 def = 0);
[[nodiscard]] double readReal(const docs::Map& m, const char* key, double def = 0.0);
[[nodiscard]] bool readBool(const docs::Map& m, const char* key, bool def = false);
// The timestamp as a date; nullopt when missing or of another type.
[[nodiscard]] std::optional<QDateTime> readDate(const docs::Map& m, const char* key);
// A player or game id that can stand as one segment of a document path: not empty, no '/'.
[[nodiscard]] bool isPathSegment(const QString& segment);

// A stored letter map as texts: integers become decimal text, texts stay; nullopt for any other value.
[[nodiscard]] std::optional<QVariantMap> stringMap(const docs::Map& letters);
// The letter map under `key` as texts; nullopt when it is missing, not a map, or not convertible.
[[nodiscard]] std::optional<QVariantMap> stringMapAt(const docs::Map& m, std::string_view key);

} // namespace platform
