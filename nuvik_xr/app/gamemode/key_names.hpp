#pragma once
// The names the VRto3D driver's file gives keys, mouse and gamepad buttons and key types, as the
// configuration screen offers them. Sets sort by character code, so "VK_F10" stands before "VK_F2".
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nvx {

struct VirtualKeyMappings {
    static const std::set<std::string>& virtualKeyMappings();
    static std::vector<std::string> getAvailableVirtualKeys();
};

struct XInputMappings {
    static const std::set<std::string>& xInputMappings();
    static std::vector<std::string> getAvailableXInputButtons();
};

struct KeyBindTypeMappings {
    static const std::set<std::string>& keyBindTypeMappings();
    static std::vector<std::string> getAvailableKeyBindTypes();
};

struct KeyMappings {
    // Every "VK_" name, then every "XINPUT_GAMEPAD_" name: 85 in all.
    static std::vector<std::string> getAllAvailableKeys();
    // Without its "VK_" or "XINPUT_GAMEPAD_" prefix, underscores as spaces.
    static std::string getDisplayName(std::string_view name);
};

}  // namespace nvx
