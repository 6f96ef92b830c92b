#pragma once
// The flag list shared by the app and the local game host: 256 rows paired by index, in the flag
// picker's order. Rows 0-244 are countries and territories, rows 245-255 the app's own flags.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace docs {

inline constexpr std::size_t kCountryCount = 256;

// Lower-case two-character codes; a code is also the name of its flag image.
extern const std::array<std::string_view, kCountryCount> kCountryCodes;
// Display names in UTF-8; twenty of them carry no-break spaces that lookups rely on.
extern const std::array<std::string_view, kCountryCount> kCountryNames;

// The row of a code exactly as stored in the table (no case folding).
[[nodiscard]] std::optional<std::size_t> countryRow(std::string_view code);

} // namespace docs
