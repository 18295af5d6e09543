#pragma once
// Capture rate of a screen.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "jsonio/describe.hpp"

namespace records {

enum class Fps : std::uint8_t { F30, F60, F75, F90, F120 };

inline constexpr std::array<std::string_view, 5> kFpsNames = {"F30", "F60", "F75", "F90", "F120"};

constexpr auto describe(jsonio::type_t<Fps>) {
    return jsonio::enumeration<Fps>("Fps", kFpsNames);
}

// The frames per second in decimal: "30", "60", "75", "90" or "120".
std::string as_text(Fps fps);
// The number that as_text spells, so the two never disagree.
std::uint32_t value(Fps fps);

}  // namespace records
