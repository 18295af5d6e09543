#pragma once
// The key combination and the mouse button of each global hotkey action, which act through the
// system-wide input hook whichever window has the focus.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/keys.hpp"
#include "common_qov/data/key_forms.hpp"
#include "jsonio/describe.hpp"

namespace skydeck::hotkey {

// The rows of skydeck/data/hotkey_actions.def; the menu's texts and the defaults come from there too.
enum class HotkeyAction : std::uint8_t {
#define NV_HOTKEY_ACTION(action, ...) action,
#include "skydeck/data/hotkey_actions.def"
#undef NV_HOTKEY_ACTION
};

// The arrays name their type: mingw's g++ puts a deduced inline constexpr array in writable data
// in some files and read-only data in others, and its linker then takes them for two definitions.
inline constexpr std::size_t kHotkeyActionCount = 0
#define NV_HOTKEY_ACTION(action, ...) +1  // NOLINT(bugprone-macro-parentheses): a term of the count
#include "skydeck/data/hotkey_actions.def"
#undef NV_HOTKEY_ACTION
    ;
inline constexpr std::array<std::string_view, kHotkeyActionCount> kHotkeyActionNames = {
#define NV_HOTKEY_ACTION(action, ...) std::string_view(#action),
#include "skydeck/data/hotkey_actions.def"
#undef NV_HOTKEY_ACTION
};

// Every action, in the menu's order.
inline constexpr std::array<HotkeyAction, kHotkeyActionCount> kHotkeyActions = {
#define NV_HOTKEY_ACTION(action, ...) HotkeyAction::action,
#include "skydeck/data/hotkey_actions.def"
#undef NV_HOTKEY_ACTION
};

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
