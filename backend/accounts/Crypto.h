#pragma once
// Random identifiers and tokens, digests and scrypt password hashes for the account store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

// The scrypt cost of new password hashes, as the host's options give it.
struct ScryptCost {
    uint64_t n = 1u << 17;
    uint32_t r = 8;
    uint32_t p = 1;
};

} // namespace backend

namespace backend::crypto {

// `count` bytes from the system's secure generator; nullopt when it fails.
[[nodiscard]] std::optional<std::string> randomBytes(size_t count);
// `length` characters from A-Z, a-z, 0-9, evenly drawn.
[[nodiscard]] std::optional<std::string> randomAlphanumeric(size_t length);

[[nodiscard]] std::string base64(std::string_view bytes);
[[nodiscard]] std::optional<std::string> fromBase64(std::string_view text);
// Base64 with '-' and '_' and no padding, safe in a link.
[[nodiscard]] std::string base64Url(std::string_view bytes);
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

// "scrypt$N$r$p$<salt>$<hash>" (base64), carrying its own cost so it stays verifiable when the cost changes.
[[nodiscard]] std::optional<std::string> hashPassword(std::string_view password, ScryptCost cost);
// Whether `password` matches a string made by hashPassword; false for anything malformed.
[[nodiscard]] bool verifyPassword(std::string_view password, std::string_view stored);

} // namespace backend::crypto
