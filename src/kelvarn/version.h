#pragma once
// Product name and the two version texts.

#include <string_view>

namespace kelvarn::version {

inline constexpr std::string_view APP_NAME = "Kelvarn";
// Written into saved search records and the self-test report.
inline constexpr std::string_view APP_VERSION = "2.0.11";
// Shown to the user; the separator is U+00B7 with one blank on each side.
inline constexpr std::string_view DISPLAY_VERSION = "v2.0.11 PUBLIC \u00b7 마을";

} // namespace kelvarn::version
