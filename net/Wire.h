#pragma once
// What the network host and the app's network adapters share besides the generated messages: the
// value encoding, the session metadata key and the rule for plain-text addresses.

#include "docmodel/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// The call metadata that carries the session token. Its value is never logged.
inline constexpr const char* kSessionKey = "lexaro-session";

// The version of the messages and services in net/proto: raised with every change that an older
// app or host cannot understand. App and host exchange it when a channel opens.
inline constexpr uint32_t kProtocolVersion = 4;
// The release of the app and the host, as `--version` prints it.
inline constexpr const char* kReleaseVersion = LEXARO_VERSION;

// The largest message a client takes. A finished game's document lists every player's words, some
// megabytes with a thousand players: far above gRPC's default of 4 MB.
inline constexpr int kMaxMessageBytes = 256 << 20;

// Values travel in the document-value JSON encoding, as bytes.
[[nodiscard]] std::string encode(const docs::Value& value);
[[nodiscard]] std::optional<docs::Value> decode(std::string_view bytes);
[[nodiscard]] std::optional<docs::Map> decodeMap(std::string_view bytes);

// Listener results are sent once to every watcher of a target, so a large one is compressed once
// on the host. Encodes `value` into *bytes and answers whether it was compressed.
bool encodeForListeners(const docs::Value& value, std::string* bytes);
// The map in `bytes`, compressed or not; nullopt when malformed or when it would exceed
// kMaxMessageBytes.
[[nodiscard]] std::optional<docs::Map> decodeMap(std::string_view bytes, bool compressed);
// Below this, bytes go as they are: compressing them saves little.
inline constexpr size_t kDeflateFrom = 4096;
// `bytes` zlib-compressed, fast rather than small; nullopt when zlib fails.
[[nodiscard]] std::optional<std::string> deflated(std::string_view bytes);
// What deflated() compressed; nullopt when malformed or larger than kMaxMessageBytes.
[[nodiscard]] std::optional<std::string> inflated(std::string_view bytes);

// Client input as an error message may quote it: at most a few dozen printable ASCII characters.
[[nodiscard]] std::string clipped(std::string_view text);

// The host part of "host:port" or "[v6]:port" (brackets removed); empty when malformed.
[[nodiscard]] std::string hostOf(std::string_view address);
// Whether "host:port" names this machine's loopback interface, where plain text is allowed.
[[nodiscard]] bool isLoopback(std::string_view address);

} // namespace net
