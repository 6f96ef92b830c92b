#include "docmodel/Json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace docs {
namespace {

using nlohmann::json;

json encode(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.boolean();
    case Value::Kind::Integer: return *v.integer();
    case Value::Kind::Real: {
        double d = *v.real();
        if (std::isnan(d))
            return json{{"$real", "nan"}};
        if (std::isinf(d))
            return json{{"$real", d > 0 ? "inf" : "-inf"}};
        return d;
    }
    case Value::Kind::Text: return *v.text();
    case Value::Kind::Time: return json{{"$ts", v.timestamp()->micros}};
    case Value::Kind::List: {
        json arr = json::array();
        for (const Value& e : *v.list())
            arr.push_back(encode(e));
        return arr;
    }
    case Value::Kind::Map: {
        json obj = json::object();
        for (const auto& [k, e] : *v.map())
            obj[k] = encode(e);
        if (v.map()->size() == 1 && v.map()->begin()->first.starts_with('$'))
            return json{{"$map", obj}};
        return obj;
    }
    }
    return nullptr;
}

struct DecodeError {
    std::string what;
};

Value decode(const json& j, int depth) {
    if (depth > 64)
        throw DecodeError{"nesting deeper than 64"};
    switch (j.type()) {
    case json::value_t::null: return Value();
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::number_integer: return Value(j.get<int64_t>());
    case json::value_t::number_unsigned: {
        auto u = j.get<uint64_t>();
        if (u > uint64_t(INT64_MAX))
            throw DecodeError{"integer out of range"};
        return Value(int64_t(u));
    }
    case json::value_t::number_float: return Value(j.get<double>());
    case json::value_t::string: return Value(j.get<std::string>());
    case json::value_t::array: {
        List l;
        l.reserve(j.size());
        for (const json& e : j)
            l.push_back(decode(e, depth + 1));
        return Value(std::move(l));
    }
    case json::value_t::object: {
        if (j.size() == 1) {
            auto it = j.begin();
            if (it.key() == "$ts") {
                if (!it->is_number_integer())
                    throw DecodeError{"$ts needs an integer"};
                return Value(Timestamp{it->get<int64_t>()});
            }
            if (it.key() == "$real") {
                std::string s = it->is_string() ? it->get<std::string>() : "";
                if (s == "nan")
                    return Value(std::nan(""));
                if (s == "inf")
                    return Value(INFINITY);
                if (s == "-inf")
                    return Value(-INFINITY);
                throw DecodeError{"$real needs nan, inf or -inf"};
            }
            if (it.key() == "$map") {
                if (!it->is_object())
                    throw DecodeError{"$map needs an object"};
                Map m;
                for (auto e = it->begin(); e != it->end(); ++e)
                    m.emplace(e.key(), decode(e.value(), depth + 1));
                return Value(std::move(m));
            }
        }
        Map m;
        for (auto e = j.begin(); e != j.end(); ++e)
            m.emplace(e.key(), decode(e.value(), depth + 1));
        return Value(std::move(m));
    }
    default: throw DecodeError{"unsupported JSON value"};
    }
}

} // namespace

std::string toJson(const Value& value) { return encode(value).dump(-1, ' ', false, json::error_handler_t::replace); }

std::optional<Value> fromJson(std::string_view text, std::string* error) {
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error)
            *error = "malformed JSON";
        return std::nullopt;
    }
    try {
        return decode(j, 0);
    } catch (const DecodeError& e) {
        if (error)
            *error = e.what;
        return std::nullopt;
    }
}

} // namespace docs
