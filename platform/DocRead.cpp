/*
 * Provides typed readers over document maps that fall back to a default, a check for path
 * segments, and conversion of letter maps to text maps. Integer, real and bool reads are handed to
 * the docs helpers.
 */
#include "platform/DocRead.h"

#include "platform/Dates.h"

namespace platform {

QString readText(const docs::Map& m, const char* key, const QString& def) {
    const docs::Value* v = docs::find(m, key);
    // A value that is present but not text gives def, the same as a missing key.
    return v && v->text() ? QString::fromStdString(*v->text()) : def;
}

qint64 readInt(const docs::Map& m, const char* key, qint64 def) {
    return docs::integerOr(m, key, def);
}
double readReal(const docs::Map& m, const char* key, double def) {
    return docs::realOr(m, key, def);
}
bool readBool(const docs::Map& m, const char* key, bool def) {
    return docs::boolOr(m, key, def);
}

std::optional<QDateTime> readDate(const docs::Map& m, const char* key) {
    if (auto t = docs::timestampAt(m, key))
        return toDateTime(*t);
    return std::nullopt;
}

bool isPathSegment(const QString& segment) {
    return !segment.isEmpty() && !segment.contains(QLatin1Char('/'));
}

std::optional<QVariantMap> stringMap(const docs::Map& letters) {
    QVariantMap texts;
    // One value that is neither integer nor text fails the whole map, so no partial map is
    // returned. An empty map gives an empty QVariantMap, not nullopt.
    for (const auto& [key, value] : letters) {
        if (const int64_t* number = value.integer())
            texts.insert(QString::fromStdString(key), QString::number(*number));
        else if (const std::string* text = value.text())
            texts.insert(QString::fromStdString(key), QString::fromStdString(*text));
        else
            return std::nullopt;
    }
    return texts;
}

std::optional<QVariantMap> stringMapAt(const docs::Map& m, std::string_view key) {
    const docs::Map* letters = docs::mapAt(m, key);
    // A key that is missing or not a map gives nullopt without calling stringMap.
    return letters ? stringMap(*letters) : std::nullopt;
}

} // namespace platform
