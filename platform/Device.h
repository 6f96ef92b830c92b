#pragma once
// The device as the screens see it: a phone.

namespace platform {

[[nodiscard]] constexpr bool isPhone() {
    return true;
}

} // namespace platform
