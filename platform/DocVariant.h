#pragma once
// Document values as QVariant, for values that QML reads as they are stored.

#include "docmodel/Value.h"

#include <QVariant>
#include <QVariantMap>

namespace platform {

[[nodiscard]] QVariant toVariant(const docs::Value& value);
[[nodiscard]] QVariantMap toVariantMap(const docs::Map& map);

} // namespace platform
