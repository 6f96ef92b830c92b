/*
 * Turns document values into wire bytes and back. encode and decode use the document JSON form,
 * and decodeMap keeps only a map. encodeForListeners always encodes but deflates only from
 * kDeflateFrom bytes up, and reports whether it did; that answer is the flag the two-argument
 * decodeMap needs to choose inflated first. inflated grows its buffer no further than
 * kMaxMessageBytes. The remaining helpers vet client text: clipped shortens it for error messages,
 * hostOf splits an address, and isLoopback checks what hostOf returns.
 */
#include "net/Wire.h"

#include "docmodel/Json.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>

namespace net {

std::string encode(const docs::Value& value) {
    return docs::toJson(value);
}

std::optional<docs::Value> decode(std::string_view bytes) {
    return docs::fromJson(bytes);
}

std::optional<docs::Map> decodeMap(std::string_view bytes) {
    auto value = decode(bytes);
    if (!value || !value->map())
        return std::nullopt;
    return std::move(*value->map());
}

std::optional<std::string> deflated(std::string_view bytes) {
    // compressBound is the worst-case output size, so compress2 cannot run out of room; it then
    // rewrites size with the real length, which the resize below trims to.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), Z_BEST_SPEED) != Z_OK)
        return std::nullopt;
    packed.resize(size);
    return packed;
}

std::optional<std::string> inflated(std::string_view bytes) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    std::string out;
    int status = Z_OK;
    while (status == Z_OK) {
        const size_t done = out.size();
        if (done >= size_t(kMaxMessageBytes))
            break;
        // Room starts at four times the input and at least doubles each round, capped at
        // kMaxMessageBytes; for example, 1000 input bytes give 4000, then 8000, then 16000.
        out.resize(std::min(size_t(kMaxMessageBytes), std::max<size_t>(done * 2, bytes.size() * 4)));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = uInt(out.size() - done);
        status = inflate(&z, Z_NO_FLUSH);
        // Drops the unwritten tail, so next round's done counts only bytes inflate produced.
        out.resize(out.size() - z.avail_out);
    }
    inflateEnd(&z);
    // A loop ended by the cap still has Z_OK, and a cut or corrupt stream has an error code, so
    // only a complete stream is returned.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

bool encodeForListeners(const docs::Value& value, std::string* bytes) {
    *bytes = encode(value);
    if (bytes->size() < kDeflateFrom)
        return false;
    auto packed = deflated(*bytes);
    if (!packed)
        return false;
    *bytes = std::move(*packed);
    return true;
}

std::optional<docs::Map> decodeMap(std::string_view bytes, bool compressed) {
    if (!compressed)
        return decodeMap(bytes);
    const auto out = inflated(bytes);
    if (!out)
        return std::nullopt;
    return decodeMap(*out);
}

std::string clipped(std::string_view text) {
    // Long enough to recognise a path or a name, short enough that an error never carries a flood.
    constexpr size_t kQuoted = 48;
    std::string out;
    for (const char c : text.substr(0, kQuoted))
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    if (text.size() > kQuoted)
        out += "...";
    return out;
}

std::string hostOf(std::string_view address) {
    std::string_view host;
    std::string_view port;
    if (address.starts_with('[')) {
        const size_t close = address.find("]:");
        if (close == std::string_view::npos)
            return {};
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        const size_t colon = address.rfind(':');
        // A colon before the last one means an unbracketed IPv6 address, which is refused, so
        // "::1:80" gives empty.
        if (colon == std::string_view::npos || address.substr(0, colon).find(':') != std::string_view::npos)
            return {};
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The port must be only digits and at most 65535, so "a:80x" and "a:70000" both give empty.
    if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() ||
        value > 65535)
        return {};
    return std::string(host);
}

bool isLoopback(std::string_view address) {
    const std::string host = hostOf(address);
    if (host == "localhost" || host == "::1")
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::string_view rest = host;
    while (!rest.empty()) {
        const size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || v > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
        // A trailing dot is refused, and fewer parts fail the count below, so "127.1" is not
        // loopback.
        if (rest.empty())
            return false;
    }
    return parts == 4;
}

} // namespace net
