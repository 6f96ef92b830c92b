#include "platform/DocVariant.h"

#include "platform/Dates.h"

#include <QVariantList>

namespace platform {

QVariant toVariant(const docs::Value& value) {
    switch (value.kind()) {
    case docs::Value::Kind::Null:
        return {};
    case docs::Value::Kind::Bool:
        return *value.boolean();
    case docs::Value::Kind::Integer:
        return qint64(*value.integer());
    case docs::Value::Kind::Real:
        return *value.real();
    case docs::Value::Kind::Text:
        return QString::fromStdString(*value.text());
    case docs::Value::Kind::Time:
        return toDateTime(*value.timestamp());
    case docs::Value::Kind::List: {
        QVariantList list;
        for (const docs::Value& v : *value.list())
            list.append(toVariant(v));
        return list;
    }
    case docs::Value::Kind::Map:
        return toVariantMap(*value.map());
    }
    return {};
}

QVariantMap toVariantMap(const docs::Map& map) {
    QVariantMap result;
    for (const auto& [key, v] : map)
        result.insert(QString::fromStdString(key), toVariant(v));
    return result;
}

} // namespace platform
