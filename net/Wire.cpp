#include "net/Wire.h"

#include "docmodel/Json.h"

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
        if (colon == std::string_view::npos || address.substr(0, colon).find(':') != std::string_view::npos)
            return {};
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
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
        if (rest.empty())
            return false;
    }
    return parts == 4;
}

} // namespace net
