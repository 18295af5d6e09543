#pragma once
// The control menu's edit state, kept for the whole run and never persisted: the texts of the
// add-display row and the layout field, the chosen resolution preset, and the key-binding
// editors' capture. It sits with the records because the shell's start-up sets the layout name.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/keys.hpp"
#include "skydeck/data/global_hotkeys.hpp"
#include "skydeck/data/input_controller.hpp"

namespace skydeck::controller_ui {

// While either editing field is set, every key that goes down lands once in `captured_keys`.
struct KeyCaptureState {
    std::vector<base::KeyId> captured_keys;  // in order of first press
    bool show_hotkey_help = false;
    std::optional<hotkey::HotkeyAction> editing_hotkey;
    std::optional<data::InputAction> editing_input_action;

    bool operator==(const KeyCaptureState&) const = default;
};

inline constexpr std::uint8_t kCustomResolutionPreset = 8;

struct UiState {
    std::string display_width = "1920";
    std::string display_height = "1080";
    KeyCaptureState key_capture;
    std::string layout_name;
    std::uint8_t resolution_preset = kCustomResolutionPreset;  // 0..7 a preset, 8 custom

    bool operator==(const UiState&) const = default;
};

// Appends the key unless an equal one (native code included) is already there.
inline void push_key_unique(std::vector<base::KeyId>& keys, base::KeyId key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

inline bool is_editing(const KeyCaptureState& capture) {
    return capture.editing_hotkey.has_value() || capture.editing_input_action.has_value();
}

}  // namespace skydeck::controller_ui
