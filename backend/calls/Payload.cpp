/*
 * Checks the shape of callable payloads. check walks every key of a map against the caller's field
 * list, tests each value's kind and size through boundedText, which counts UTF-8 code points with
 * characters, and then confirms each required field is present. asMap and isEmpty classify the raw
 * optional data before a handler reads it.
 */
#include "backend/calls/Payload.h"

namespace backend::payload {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

size_t characters(std::string_view text) {
    size_t n = 0;
    // A byte of the form 10xxxxxx continues a code point, so only lead and ASCII bytes are
    // counted: "é", two bytes, counts as one.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

const docs::Map* asMap(const std::optional<docs::Value>& data) {
    return data ? data->map() : nullptr;
}

bool isEmpty(const std::optional<docs::Value>& data) {
    if (!data || data->isNull())
        return true;
    if (const docs::List* l = data->list())
        return l->empty();
    if (const docs::Map* m = data->map())
        return m->empty();
    return false;
}

const std::string* boundedText(const docs::Value& value, size_t maxChars) {
    const std::string* t = value.text();
    // The byte cap is tested first, so an oversized text is refused before its characters are
    // counted.
    if (!t || t->size() > kMaxTextBytes || characters(*t) > maxChars)
        return nullptr;
    return t;
}

std::optional<std::string> check(const docs::Map& map, std::initializer_list<Field> fields) {
    // Keys are judged in map order and the first bad one ends the check; required keys are looked
    // for only after every present key has passed.
    for (const auto& [key, value] : map) {
        const Field* rule = nullptr;
        for (const Field& f : fields)
            if (f.key == key)
                rule = &f;
        // The echoed key is cut to 64 bytes, while an "Invalid" reason repeats a key that matched
        // a listed field.
        if (!rule)
            return "Unexpected key " + key.substr(0, 64);
        bool ok = false;
        switch (rule->kind) {
        case Kind::Text:
            ok = boundedText(value, rule->maxSize) != nullptr;
            break;
        case Kind::Bool:
            ok = value.boolean() != nullptr;
            break;
        case Kind::Integer:
            ok = value.integer() != nullptr;
            break;
        case Kind::List:
            ok = value.list() && value.list()->size() <= rule->maxSize;
            break;
        case Kind::Map:
            ok = value.map() && value.map()->size() <= rule->maxSize;
            break;
        }
        if (!ok)
            return "Invalid " + key;
    }
    for (const Field& f : fields)
        if (f.required && !map.count(f.key))
            return "Missing " + std::string(f.key);
    return std::nullopt;
}

} // namespace backend::payload
