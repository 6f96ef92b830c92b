/*
 * Converts document values to QVariant and back. toVariant maps each kind directly, recursing
 * through lists and maps, and turns timestamps into UTC dates. fromVariant works by the variant's
 * type id and passes `numbers` down through lists and maps. Under FromJavaScript it turns whole
 * doubles into integers, unwraps the real-marker map and reads objects that convert to maps.
 */
#include "platform/DocVariant.h"

#include "platform/Dates.h"

#include <QVariantList>
#include <cmath>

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
    // A kind not listed above gives null.
    return {};
}

QVariantMap toVariantMap(const docs::Map& map) {
    QVariantMap result;
    for (const auto& [key, v] : map)
        result.insert(QString::fromStdString(key), toVariant(v));
    return result;
}

docs::Value fromVariant(const QVariant& value, VariantNumbers numbers) {
    const bool fromJs = numbers == VariantNumbers::FromJavaScript;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return int64_t(value.toLongLong());
    case QMetaType::Float:
        // As typed, a float becomes null; from JavaScript it is read as a double.
        if (!fromJs)
            return {};
        [[fallthrough]];
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Below 2^53 every whole double is exact as an integer.
        if (fromJs && std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return int64_t(d);
        return d;
    }
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QDateTime:
        return toTimestamp(value.toDateTime());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        docs::List list;
        for (const QVariant& item : value.toList())
            list.push_back(fromVariant(item, numbers));
        return list;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap source = value.toMap();
        // Only a map whose single key is kRealMarker is unwrapped, which lets JavaScript send a
        // whole real: {"$real": 2} gives the real 2.0, not the integer 2.
        if (fromJs && source.size() == 1 && source.contains(kRealMarker))
            return source.value(kRealMarker).toDouble();
        docs::Map map;
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.emplace(it.key().toStdString(), fromVariant(it.value(), numbers));
        return map;
    }
    default:
        // From JavaScript, any other type that converts to a map is read as that map; as typed, it
        // becomes null.
        if (fromJs && value.canConvert<QVariantMap>())
            return fromVariant(value.toMap(), numbers);
        return {};
    }
}

} // namespace platform
