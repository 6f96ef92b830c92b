#pragma once
// The JSON codec of document values, used on disk and on any wire. Integers are JSON integers,
// reals always carry a fraction or exponent, and the kinds JSON lacks are tagged objects:
// {"$ts": micros}, {"$real": "nan" | "inf" | "-inf"}, and {"$map": {...}} for a map whose
// single key starts with '$'. Every value round-trips exactly.

#include "docmodel/Value.h"

#include <string>
#include <string_view>

namespace docs {

[[nodiscard]] std::string toJson(const Value& value);
// The decoded value, or nullopt with a reason in *error for malformed input.
[[nodiscard]] std::optional<Value> fromJson(std::string_view json, std::string* error = nullptr);

} // namespace docs
