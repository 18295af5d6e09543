#pragma once
// The quick-start layouts, in their declared order; stored by name.
#include <array>
#include <string_view>

namespace nvx {

enum class DisplayFixedSetupType { ultrawide219, single, g1x2, g1x3, g2x1, g2x2, g2x3, g3x2, g3x1, g3x3 };

inline constexpr std::array<std::pair<DisplayFixedSetupType, std::string_view>, 10> kDisplayFixedSetupTypes{{
    {DisplayFixedSetupType::ultrawide219, "ultrawide219"},
    {DisplayFixedSetupType::single, "single"},
    {DisplayFixedSetupType::g1x2, "g1x2"},
    {DisplayFixedSetupType::g1x3, "g1x3"},
    {DisplayFixedSetupType::g2x1, "g2x1"},
    {DisplayFixedSetupType::g2x2, "g2x2"},
    {DisplayFixedSetupType::g2x3, "g2x3"},
    {DisplayFixedSetupType::g3x2, "g3x2"},
    {DisplayFixedSetupType::g3x1, "g3x1"},
    {DisplayFixedSetupType::g3x3, "g3x3"},
}};

inline std::string_view name(DisplayFixedSetupType type) {
    for (const auto& [value, text] : kDisplayFixedSetupTypes)
        if (value == type) return text;
    return "single";
}

}  // namespace nvx
