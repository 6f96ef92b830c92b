#pragma once
// Shape checks for callable payloads: every handler states the keys it takes, their kinds and
// their sizes, and anything else is refused before the handler looks at it.

#include "docmodel/Value.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace backend::payload {

inline constexpr size_t kMaxTextBytes = 4096;

enum class Kind { Text, Bool, Integer, List, Map };

struct Field {
    std::string_view key;
    Kind kind;
    bool required = true;
    size_t maxSize = 64; // characters of a text, entries of a list or map
};

// The text with ASCII capitals lowered; other bytes unchanged.
[[nodiscard]] std::string lowerAscii(std::string_view text);

// Characters of a UTF-8 text (code points; stray continuation bytes are not counted).
[[nodiscard]] size_t characters(std::string_view text);

// The call's data as a map; nullptr for no data or data of another kind.
[[nodiscard]] const docs::Map* asMap(const std::optional<docs::Value>& data);
// No data, null, the empty list or the empty map.
[[nodiscard]] bool isEmpty(const std::optional<docs::Value>& data);

// nullopt when the map holds only the listed keys, each of its kind and size, and every required
// one; otherwise the reason.
[[nodiscard]] std::optional<std::string> check(const docs::Map& map, std::initializer_list<Field> fields);

// A text of at most maxChars characters (and kMaxTextBytes bytes), or nullptr.
[[nodiscard]] const std::string* boundedText(const docs::Value& value, size_t maxChars);

} // namespace backend::payload
