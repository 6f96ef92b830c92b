/*
 * Converts document values to and from JSON text: toJson runs a Writer that appends to one string,
 * and fromJson runs a Reader that parses in a single pass and throws DecodeError on the first
 * fault, which fromJson turns into nullopt and a message. Both sides share a tagged form for what
 * plain JSON lacks: a timestamp is {"$ts":micros}, NaN and the infinities are {"$real":"..."}, and
 * a one-key map whose key starts with '$' is wrapped in {"$map":{...}} so that it reads back as a
 * map. Integers are written without '.' or 'e' and reals always with one, so the kind survives a
 * round trip.
 */
#include "docmodel/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace docs {
namespace {

// Thrown from anywhere inside Reader and caught only in fromJson, where what becomes the error
// text.
struct DecodeError {
    std::string what;
};

// Reads JSON straight into values, one pass and no intermediate tree: every document read from
// the store comes through here.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // After the one value, only whitespace may remain: "1 2" fails because i_ stops at the second
    // value.
    Value document() {
        Value v = value(0);
        space();
        if (i_ != s_.size())
            malformed();
        return v;
    }

private:
    [[noreturn]] static void malformed() { throw DecodeError{"malformed JSON"}; }

    // Only the four JSON whitespace characters are skipped; any other control byte is left in
    // place for the next check to reject.
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }

    // Every token is read through here, so whitespace before any token is skipped, and reaching
    // the end where a token is needed is malformed.
    char peek() {
        space();
        if (i_ >= s_.size())
            malformed();
        return s_[i_];
    }

    void expect(char c) {
        if (peek() != c)
            malformed();
        ++i_;
    }

    // Matches without skipping space or checking what follows; in "truex" the stray 'x' is
    // rejected afterwards by the caller's next check.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }

    // The top value has depth 0 and each nested list or object adds one, so depth 65 is refused,
    // which bounds the recursion whatever the input.
    Value value(int depth) {
        if (depth > 64)
            throw DecodeError{"nesting deeper than 64"};
        switch (peek()) {
        case '{':
            return object(depth);
        // A comma must separate the items: in "[1,]" the ']' reaches number(), which finds no
        // digits and rejects it.
        case '[': {
            ++i_;
            List l;
            if (peek() == ']') {
                ++i_;
                return Value(std::move(l));
            }
            for (;;) {
                l.push_back(value(depth + 1));
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect(']');
                return Value(std::move(l));
            }
        }
        case '"':
            return Value(string());
        case 't':
            if (!literal("true"))
                malformed();
            return Value(true);
        case 'f':
            if (!literal("false"))
                malformed();
            return Value(false);
        case 'n':
            if (!literal("null"))
                malformed();
            return Value();
        // Any other character is tried as a number, so stray characters fail there.
        default:
            return number();
        }
    }

    // `plain`: the object inside a "$map" tag, whose lone key is just a key.
    Value object(int depth, bool plain = false) {
        // Skips the '{' that peek() has just seen.
        ++i_;
        Map m;
        if (peek() == '}') {
            ++i_;
            return Value(std::move(m));
        }
        for (;;) {
            if (peek() != '"')
                malformed();
            std::string key = string();
            expect(':');
            // A tag is considered only for the first key of an object that is not plain: {"$ts":5}
            // becomes a timestamp, while {"$ts":5,"a":1} and {"a":1,"$ts":5} stay ordinary maps.
            if (!plain && m.empty() && key.starts_with('$')) {
                // A lone tagged key stands for a timestamp, a special real or a map; decided once
                // the object turns out to hold only it.
                Value v = key == "$map" && peek() == '{' ? object(depth + 1, true) : value(depth + 1);
                // If more keys follow, the value is kept as an ordinary entry under its '$' key
                // and parsing goes on with the next key.
                if (peek() == '}') {
                    ++i_;
                    return tagged(key, std::move(v));
                }
                m.insert_or_assign(std::move(key), std::move(v));
            } else {
                m.insert_or_assign(std::move(key), value(depth + 1));
            }
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return Value(std::move(m));
        }
    }

    // Any '$' key other than the three known tags comes back as a one-entry map, so {"$x":1} reads
    // as the map it was written from.
    static Value tagged(const std::string& key, Value v) {
        if (key == "$ts") {
            if (!v.integer())
                throw DecodeError{"$ts needs an integer"};
            // Only an integer is accepted: {"$ts":1.5} throws rather than being rounded.
            return Value(Timestamp{*v.integer()});
        }
        if (key == "$real") {
            const std::string* t = v.text();
            if (t && *t == "nan")
                return Value(std::nan(""));
            if (t && *t == "inf")
                return Value(std::numeric_limits<double>::infinity());
            if (t && *t == "-inf")
                return Value(-std::numeric_limits<double>::infinity());
            throw DecodeError{"$real needs nan, inf or -inf"};
        }
        // The inner object was parsed plain, so {"$map":{"$ts":5}} yields a map holding the key
        // "$ts", not a timestamp.
        if (key == "$map") {
            if (!v.map())
                throw DecodeError{"$map needs an object"};
            return v;
        }
        return Value(Map{{key, std::move(v)}});
    }

    // Checks the JSON number grammar over the text first, then converts the whole span in one
    // call.
    Value number() {
        const size_t start = i_;
        bool real = false;
        if (i_ < s_.size() && s_[i_] == '-')
            ++i_;
        const size_t digits = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        // At least one integer digit and no leading zero: "-" and "012" fail, while "0" and "0.5"
        // pass.
        if (i_ == digits || (s_[digits] == '0' && i_ - digits > 1))
            malformed();
        if (i_ < s_.size() && s_[i_] == '.') {
            real = true;
            const size_t fraction = ++i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_;
            if (i_ == fraction)
                malformed();
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            real = true;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
                ++i_;
            const size_t exponent = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_;
            if (i_ == exponent)
                malformed();
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + i_;
        // Plain integer text is read as int64 first. Text that is not negative and fits uint64 is
        // refused: 9223372036854775808 throws. Larger values, or negative ones below the int64
        // range, drop through and are read as reals: 20000000000000000000 becomes 2e19.
        if (!real) {
            int64_t n = 0;
            auto [end, ec] = std::from_chars(first, last, n);
            if (ec == std::errc() && end == last)
                return Value(n);
            uint64_t u = 0;
            if (*first != '-' && std::from_chars(first, last, u).ec == std::errc())
                throw DecodeError{"integer out of range"};
            // Beyond every integer type: read as a real, as JSON readers commonly do.
        }
        double d = 0;
        auto [end, ec] = std::from_chars(first, last, d);
        // A result out of range is accepted instead of failing the whole document, so an exponent
        // such as 1e400 still parses.
        if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
            malformed();
        return Value(d);
    }

    // Copies unescaped runs in one append and decodes escapes between them. A raw byte below 0x20
    // or a missing closing quote is malformed. Bytes of 0x80 and above are copied as they are.
    std::string string() {
        ++i_; // the opening quote
        std::string out;
        for (;;) {
            const size_t run = i_;
            while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\' &&
                   static_cast<unsigned char>(s_[i_]) >= 0x20)
                ++i_;
            out.append(s_.substr(run, i_ - run));
            if (i_ >= s_.size() || static_cast<unsigned char>(s_[i_]) < 0x20)
                malformed();
            if (s_[i_++] == '"')
                return out;
            if (i_ >= s_.size())
                malformed();
            switch (s_[i_++]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t code = hex4();
                if (code >= 0xd800 && code <= 0xdbff) {
                    if (!literal("\\u"))
                        malformed();
                    const uint32_t low = hex4();
                    if (low < 0xdc00 || low > 0xdfff)
                        malformed();
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                } else if (code >= 0xdc00 && code <= 0xdfff) {
                    malformed();
                }
                appendUtf8(out, code);
                break;
            }
            default:
                malformed();
            }
        }
    }

    // The end check requires that exactly four hex digits were consumed, and i_ advances only
    // after that.
    uint32_t hex4() {
        if (i_ + 4 > s_.size())
            malformed();
        uint32_t code = 0;
        auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, code, 16);
        if (ec != std::errc() || end != s_.data() + i_ + 4)
            malformed();
        i_ += 4;
        return code;
    }

    // Encodes one code point, at most 0x10FFFF as string() produces them, in one to four bytes:
    // 0xE9 becomes C3 A9.
    static void appendUtf8(std::string& out, uint32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3f));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

// Writes straight into one string: the stored form of every document goes through here.
class Writer {
public:
    // Dispatches on the value's kind; a timestamp is written in the {"$ts":micros} form that
    // Reader::tagged turns back into a Time.
    void value(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Null:
            out += "null";
            return;
        case Value::Kind::Bool:
            out += *v.boolean() ? "true" : "false";
            return;
        case Value::Kind::Integer:
            number(*v.integer());
            return;
        case Value::Kind::Real:
            real(*v.real());
            return;
        case Value::Kind::Text:
            text(*v.text());
            return;
        case Value::Kind::Time:
            out += "{\"$ts\":";
            number(v.timestamp()->micros);
            out += '}';
            return;
        case Value::Kind::List:
        case Value::Kind::Map:
            container(v);
            return;
        }
    }

    std::string out;

private:
    // A shared list or map is encoded once and its text kept with it: documents written from one
    // another (a history list that gains one entry per game) encode only what is new.
    void container(const Value& v) {
        // Text kept from an earlier encoding of this same shared value is reused unchanged.
        if (auto memo = v.jsonMemo()) {
            out += *memo;
            return;
        }
        const size_t start = out.size();
        if (v.list())
            list(*v.list());
        else
            map(*v.map());
        // The encoding is kept only for a value with more than one owner and only up to kMemoLimit
        // bytes; substr copies just the span written above.
        if (v.owners() > 1 && out.size() - start <= kMemoLimit)
            v.setJsonMemo(out.substr(start));
    }

    static constexpr size_t kMemoLimit = size_t{16} * 1024; // larger texts are rarely written again unchanged

    void list(const List& items) {
        out += '[';
        bool first = true;
        for (const Value& e : items) {
            if (!first)
                out += ',';
            first = false;
            value(e);
        }
        out += ']';
    }

    void map(const Map& m) {
        // A lone key starting with '$' would read back as one of the tagged values above.
        const bool tagged = m.size() == 1 && m.begin()->first.starts_with('$');
        // Example: a map {"$ts":5} is written as {"$map":{"$ts":5}}, which Reader parses plain and
        // returns as a map.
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
    }

    // 24 bytes cover the 20 characters of the longest int64, its sign included.
    void number(int64_t n) {
        char buf[24];
        auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
        out.append(buf, end);
    }

    // NaN and the infinities have no JSON number form, so they use the $real tag that
    // Reader::tagged decodes.
    void real(double d) {
        if (std::isnan(d) || std::isinf(d)) {
            out += std::isnan(d) ? "{\"$real\":\"nan\"}"
                   : d > 0       ? "{\"$real\":\"inf\"}"
                                 : "{\"$real\":\"-inf\"}";
            return;
        }
        char buf[40];
        auto end = std::to_chars(buf, buf + sizeof buf, d).ptr; // the shortest text that reads back exactly
        out.append(buf, end);
        // Example: 3.0 is printed as "3" and becomes "3.0"; "1e+20" already has an 'e' and is left
        // as it is.
        if (std::string_view(buf, size_t(end - buf)).find_first_of(".e") == std::string_view::npos)
            out += ".0"; // stays a real when read back
    }

    // Quotes and escapes text; bytes that are not UTF-8 become U+FFFD.
    void text(std::string_view s) {
        out += '"';
        for (size_t i = 0; i < s.size();) {
            // Plain printable ASCII, most of any document, goes over as one run.
            size_t run = i;
            while (run < s.size() && plainAscii(static_cast<unsigned char>(s[run])))
                ++run;
            if (run > i) {
                out.append(s.substr(i, run - i));
                i = run;
                continue;
            }
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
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
            // A well-formed multi-byte sequence is copied whole. Otherwise one U+FFFD replaces the
            // single bad byte, and the scan resumes at the next byte: "\xff" becomes EF BF BD.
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

    static bool plainAscii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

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
    // The buffer grows as needed, so only the first allocation is sized here.
    writer.out.reserve(128); // a small document in one allocation
    writer.value(value);
    return std::move(writer.out);
}

// error may be null; it is written only on failure and is left untouched on success.
std::optional<Value> fromJson(std::string_view text, std::string* error) {
    try {
        return Reader(text).document();
    } catch (const DecodeError& e) {
        if (error)
            *error = e.what;
        return std::nullopt;
    }
}

} // namespace docs
