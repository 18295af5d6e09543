#pragma once
// The quick-start layouts, in their declared order; stored by name.
#include <array>
#include <optional>
#include <string>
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

inline std::optional<DisplayFixedSetupType> fixedSetupTypeFromName(std::string_view text) {
    for (const auto& [value, stored] : kDisplayFixedSetupTypes)
        if (stored == text) return value;
    return std::nullopt;
}

// "UltraWide 21:9", "Single", else rows "x" columns as the identifier spells them ("g2x3": 2x3).
inline std::string displayName(DisplayFixedSetupType type) {
    if (type == DisplayFixedSetupType::ultrawide219) return "UltraWide 21:9";
    if (type == DisplayFixedSetupType::single) return "Single";
    return std::string(name(type).substr(1));
}

}  // namespace nvx
