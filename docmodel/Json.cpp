#include "docmodel/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace docs {
namespace {

using nlohmann::json;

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

// Writes straight into one string: the stored form of every document goes through here.
class Writer {
public:
    void value(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Null: out += "null"; return;
        case Value::Kind::Bool: out += *v.boolean() ? "true" : "false"; return;
        case Value::Kind::Integer: number(*v.integer()); return;
        case Value::Kind::Real: real(*v.real()); return;
        case Value::Kind::Text: text(*v.text()); return;
        case Value::Kind::Time:
            out += "{\"$ts\":";
            number(v.timestamp()->micros);
            out += '}';
            return;
        case Value::Kind::List: {
            out += '[';
            bool first = true;
            for (const Value& e : *v.list()) {
                if (!first)
                    out += ',';
                first = false;
                value(e);
            }
            out += ']';
            return;
        }
        case Value::Kind::Map: {
            const Map& m = *v.map();
            // A lone key starting with '$' would read back as one of the tagged values above.
            const bool tagged = m.size() == 1 && m.begin()->first.starts_with('$');
            out += tagged ? "{\"$map\":{" : "{";
            bool first = true;
            for (const auto& [k, e] : m) {
                if (!first)
                    out += ',';
                first = false;
                text(k);
                out += ':';
                value(e);
            }
            out += tagged ? "}}" : "}";
            return;
        }
        }
    }

    std::string out;

private:
    void number(int64_t n) {
        char buf[24];
        auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
        out.append(buf, end);
    }

    void real(double d) {
        if (std::isnan(d) || std::isinf(d)) {
            out += std::isnan(d) ? "{\"$real\":\"nan\"}" : d > 0 ? "{\"$real\":\"inf\"}" : "{\"$real\":\"-inf\"}";
            return;
        }
        char buf[40];
        auto end = std::to_chars(buf, buf + sizeof buf, d).ptr; // the shortest text that reads back exactly
        out.append(buf, end);
        if (std::string_view(buf, size_t(end - buf)).find_first_of(".e") == std::string_view::npos)
            out += ".0"; // stays a real when read back
    }

    // Quotes and escapes text; bytes that are not UTF-8 become U+FFFD.
    void text(std::string_view s) {
        out += '"';
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += char(c);
                    }
                }
                ++i;
                continue;
            }
            const size_t n = utf8Length(s, i);
            if (n == 0) {
                out += "\xef\xbf\xbd";
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
        }
        out += '"';
    }

    // The length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
    static size_t utf8Length(std::string_view s, size_t i) {
        const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char c = at(i);
        size_t n;
        unsigned char lo = 0x80, hi = 0xbf;
        if (c >= 0xc2 && c <= 0xdf)
            n = 2;
        else if (c >= 0xe0 && c <= 0xef) {
            n = 3;
            if (c == 0xe0)
                lo = 0xa0;
            else if (c == 0xed)
                hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            n = 4;
            if (c == 0xf0)
                lo = 0x90;
            else if (c == 0xf4)
                hi = 0x8f;
        } else
            return 0;
        if (i + n > s.size())
            return 0;
        if (at(i + 1) < lo || at(i + 1) > hi)
            return 0;
        for (size_t k = 2; k < n; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xbf)
                return 0;
        return n;
    }
};

} // namespace

std::string toJson(const Value& value) {
    Writer writer;
    writer.value(value);
    return std::move(writer.out);
}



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
