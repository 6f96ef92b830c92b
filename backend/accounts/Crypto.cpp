/*
 * Builds the account store's secrets on OpenSSL: random bytes and alphanumeric strings, base64 and
 * its unpadded URL-safe form, SHA-256 hex digests, and scrypt password hashes. hashPassword draws
 * a fresh salt, runs the private scrypt wrapper and packs cost, salt and hash into one
 * '$'-separated string. verifyPassword takes that string apart with split and number, reruns
 * scrypt with the stored cost and salt, and compares the results in constant time. No state is
 * shared between calls.
 */
#include "backend/accounts/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace backend::crypto {
namespace {

// Lengths in bytes of the salt and the derived key; verifyPassword refuses a stored hash whose
// decoded length is not hashBytes.
constexpr size_t saltBytes = 16;
constexpr size_t hashBytes = 32;
// The limit passed to OpenSSL never falls below 512 MiB, whatever the estimate below comes to.
constexpr uint64_t minMaxMem = uint64_t(512) << 20;
// A stored cost needing more memory than this is refused rather than allocated.
constexpr uint64_t maxMaxMem = uint64_t(2) << 30;

// Derives hashBytes bytes of scrypt output; nullopt when a cost field exceeds maxMaxMem or OpenSSL
// refuses the parameters.
std::optional<std::string> scrypt(std::string_view password, std::string_view salt, ScryptCost cost) {
    // OpenSSL refuses a cost whose working memory (128 * r * N, plus the p blocks) exceeds maxmem.
    if (cost.n > maxMaxMem || cost.r > maxMaxMem || cost.p > maxMaxMem)
        return std::nullopt;
    // With the default cost (n 131072, r 8, p 1): 1024 * 131075 + 1048576 = 135,269,376 bytes,
    // which the clamp below raises to 512 MiB.
    const uint64_t needed = 128 * uint64_t(cost.r) * (cost.n + uint64_t(cost.p) + 2) + (uint64_t(1) << 20);
    std::string out(hashBytes, '\0');
    if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                       salt.size(), cost.n, cost.r, cost.p, std::clamp(needed, minMaxMem, maxMaxMem),
                       reinterpret_cast<unsigned char*>(out.data()), out.size()) != 1)
        return std::nullopt;
    return out;
}

// Keeps empty pieces: "a$$b" gives "a", "", "b", and an empty text gives one empty piece, so a
// stored string with an extra '$' has more than six parts.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == text.npos ? text.npos : at - start));
        if (at == text.npos)
            return parts;
        start = at + 1;
    }
}

// Accepts only the whole text as a number of type T; an empty text, trailing characters or a value
// out of T's range fail.
template <typename T> std::optional<T> number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

// A zero count skips RAND_bytes and yields an empty string.
std::optional<std::string> randomBytes(size_t count) {
    std::string out(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> randomAlphanumeric(size_t length) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) {
        auto bytes = randomBytes(length);
        if (!bytes)
            return std::nullopt;
        // Each round keeps only the bytes below 248 (about 97%), and later rounds make up what was
        // rejected. With length 3 and bytes 10, 250, 61, 200: 'K', skipped, '9', 'O'.
        for (unsigned char b : *bytes) {
            // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
            if (b < 248 && out.size() < length)
                out += alphabet[b % alphabet.size()];
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    // Four characters per three bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes; n excludes it. Five bytes give 9 places and 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    // Only whole four-character groups are accepted, so unpadded text whose length is not a
    // multiple of 4 fails here.
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out(3 * text.size() / 4 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts 3 bytes for each group, padding included, so the padding is taken
    // off: "QQ==" gives n = 3, less 2, one byte.
    size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    out.resize(size_t(n) - padding);
    return out;
}

// 16 bytes become 24 characters, then 22 once the two '=' are stripped.
std::string base64Url(std::string_view bytes) {
    std::string out = base64(bytes);
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

// Lowercase hex, high nibble first: the byte 0xA5 becomes "a5", and the 32-byte digest gives 64
// characters.
std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * sizeof digest);
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::optional<std::string> hashPassword(std::string_view password, ScryptCost cost) {
    auto salt = randomBytes(saltBytes);
    if (!salt)
        return std::nullopt;
    auto hash = scrypt(password, *salt, cost);
    if (!hash)
        return std::nullopt;
    // A 16-byte salt gives 24 characters and the 32-byte hash 44. Neither contains '$', so split
    // recovers exactly six parts.
    return "scrypt$" + std::to_string(cost.n) + "$" + std::to_string(cost.r) + "$" + std::to_string(cost.p) +
           "$" + base64(*salt) + "$" + base64(*hash);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    auto parts = split(stored, '$');
    if (parts.size() != 6 || parts[0] != "scrypt")
        return false;
    auto n = number<uint64_t>(parts[1]);
    auto r = number<uint32_t>(parts[2]);
    auto p = number<uint32_t>(parts[3]);
    auto salt = fromBase64(parts[4]);
    auto expected = fromBase64(parts[5]);
    if (!n || !r || !p || !salt || !expected || expected->size() != hashBytes)
        return false;
    // The cost comes from the stored string, not from the current options, so hashes made under an
    // earlier cost still verify.
    auto actual = scrypt(password, *salt, {*n, *r, *p});
    // CRYPTO_memcmp's time does not depend on where the bytes differ. Both lengths are hashBytes
    // here.
    return actual && CRYPTO_memcmp(actual->data(), expected->data(), hashBytes) == 0;
}

} // namespace backend::crypto
