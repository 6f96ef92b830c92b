#pragma once
// Text from outside (keys read from disk, paths from callers) shown in a log line or an error.

#include <string>
#include <string_view>

namespace backend {

// Control characters, quotes, backslashes and bytes above 0x7e become escapes, so the text stays on one line.
[[nodiscard]] std::string escapeForLog(std::string_view text);

} // namespace backend
