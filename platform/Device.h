#pragma once
// The device as the screens see it: a phone, on a platform new enough for the charts.

namespace platform {

[[nodiscard]] constexpr bool isPhone() {
    return true;
}
// The platform's major version as the screens compare it; the charts need 16.
[[nodiscard]] constexpr int platformMajorVersion() {
    return 16;
}
[[nodiscard]] constexpr bool chartsAvailable() {
    return platformMajorVersion() >= 16;
}

} // namespace platform
