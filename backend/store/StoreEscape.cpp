/*
 * Escapes text for one log line: backslashes and quotes get a leading backslash, bytes below 0x20
 * or above 0x7e become \xNN, and the rest passes unchanged.
 */
#include "backend/store/StoreEscape.h"

#include <cstdio>

namespace backend {

std::string escapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c > 0x7e) {
            // Four characters plus the terminator: byte 10 becomes "\x0a".
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace backend
