#pragma once
// Capture size of a screen; the capture layer indexes its size table by the position.
#include <array>
#include <cstdint>
#include <string_view>

#include "jsonio/describe.hpp"

namespace records {

enum class Resolution : std::uint8_t { R480p, R720p, R1080p, R1440p, R2160p, R4320p, Captured };

inline constexpr std::array<std::string_view, 7> kResolutionNames = {"R480p",  "R720p",  "R1080p",  "R1440p",
                                                                     "R2160p", "R4320p", "Captured"};

constexpr auto describe(jsonio::type_t<Resolution>) {
    return jsonio::enumeration<Resolution>("Resolution", kResolutionNames);
}

}  // namespace records
