#pragma once
// The key combination and the mouse button of each global hotkey action, which act through the
// system-wide input hook whichever window has the focus.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/keys.hpp"
#include "common_qov/data/key_forms.hpp"
#include "jsonio/describe.hpp"

namespace skydeck::hotkey {

enum class HotkeyAction : std::uint8_t { BackToArSpace, BringAppToCurrentDisplay, Recenter };

inline constexpr std::array<std::string_view, 3> kHotkeyActionNames = {"BackToArSpace", "BringAppToCurrentDisplay",
                                                                       "Recenter"};

constexpr auto describe(jsonio::type_t<HotkeyAction>) {
    return jsonio::enumeration<HotkeyAction>("HotkeyAction", kHotkeyActionNames);
}

struct GlobalHotKeys {
    // null in the file: no combination for that action
    std::unordered_map<HotkeyAction, std::optional<std::vector<base::KeyId>>> hotkeys;
    // null in the file: no button for that action
    std::unordered_map<HotkeyAction, std::optional<base::HookButton>> mouse_shortcuts;
    bool operator==(const GlobalHotKeys&) const = default;
};

constexpr auto describe(jsonio::type_t<GlobalHotKeys>) {
    return jsonio::record("GlobalHotKeys", jsonio::field("hotkeys", &GlobalHotKeys::hotkeys),
                          jsonio::field("mouse_shortcuts", &GlobalHotKeys::mouse_shortcuts));
}

}  // namespace skydeck::hotkey
