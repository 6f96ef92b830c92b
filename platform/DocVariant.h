#pragma once
// Document values as QVariant, for values that QML reads as they are stored, and back.

#include "docmodel/Value.h"

#include <QVariant>
#include <QVariantMap>

namespace platform {

[[nodiscard]] QVariant toVariant(const docs::Value& value);
[[nodiscard]] QVariantMap toVariantMap(const docs::Map& map);

// How fromVariant reads numbers. JavaScript has one number type, so from JavaScript a whole
// number is an integer, a map holding only kRealMarker is that real, and an object that converts
// to a map is that map; as typed, a double is a real and any type not listed below is null.
enum class VariantNumbers { AsTyped, FromJavaScript };
inline constexpr QLatin1String kRealMarker{"$real"};

// Bool, the integer types, double, string, date-time (a timestamp), lists and maps as a document
// value.
[[nodiscard]] docs::Value fromVariant(const QVariant& value,
                                      VariantNumbers numbers = VariantNumbers::AsTyped);

} // namespace platform
