#include "gamemode/key_names.hpp"

namespace nvx {

const std::set<std::string>& VirtualKeyMappings::virtualKeyMappings() {
    // The Windows virtual-key names, except where the driver names a key its own way (mouse
    // buttons, backspace, caps lock, page up and down, the brackets).
    static const std::set<std::string> names = {
        "VK_LMOUSE",   "VK_RMOUSE",   "VK_MMOUSE",  "VK_MOUSE4",  "VK_MOUSE5",   "VK_BACKSPACE",
        "VK_TAB",      "VK_SHIFT",    "VK_CONTROL", "VK_MENU",    "VK_PAUSE",    "VK_CAPS",
        "VK_ESCAPE",   "VK_SPACE",    "VK_PGUP",    "VK_PGDWN",   "VK_END",      "VK_HOME",
        "VK_LEFT",     "VK_UP",       "VK_RIGHT",   "VK_DOWN",    "VK_SNAPSHOT", "VK_INSERT",
        "VK_DELETE",   "VK_NUMPAD0",  "VK_NUMPAD1", "VK_NUMPAD2", "VK_NUMPAD3",  "VK_NUMPAD4",
        "VK_NUMPAD5",  "VK_NUMPAD6",  "VK_NUMPAD7", "VK_NUMPAD8", "VK_NUMPAD9",  "VK_MULTIPLY",
        "VK_ADD",      "VK_SUBTRACT", "VK_DECIMAL", "VK_DIVIDE",  "VK_F1",       "VK_F2",
        "VK_F3",       "VK_F4",       "VK_F5",      "VK_F6",      "VK_F7",       "VK_F8",
        "VK_F9",       "VK_F10",      "VK_F11",     "VK_F12",     "VK_F13",      "VK_F14",
        "VK_F15",      "VK_F16",      "VK_F17",     "VK_F18",     "VK_F19",      "VK_F20",
        "VK_F21",      "VK_F22",      "VK_F23",     "VK_F24",     "VK_OEM_PLUS", "VK_OEM_MINUS",
        "VK_LBRACKET", "VK_RBRACKET",
    };
    return names;
}

std::vector<std::string> VirtualKeyMappings::getAvailableVirtualKeys() {
    const auto& names = virtualKeyMappings();
    return {names.begin(), names.end()};
}

const std::set<std::string>& XInputMappings::xInputMappings() {
    static const std::set<std::string> names = {
        "XINPUT_GAMEPAD_DPAD_UP",
        "XINPUT_GAMEPAD_DPAD_DOWN",
        "XINPUT_GAMEPAD_DPAD_LEFT",
        "XINPUT_GAMEPAD_DPAD_RIGHT",
        "XINPUT_GAMEPAD_START",
        "XINPUT_GAMEPAD_BACK",
        "XINPUT_GAMEPAD_LEFT_THUMB",
        "XINPUT_GAMEPAD_RIGHT_THUMB",
        "XINPUT_GAMEPAD_LEFT_SHOULDER",
        "XINPUT_GAMEPAD_RIGHT_SHOULDER",
        "XINPUT_GAMEPAD_GUIDE",
        "XINPUT_GAMEPAD_A",
        "XINPUT_GAMEPAD_B",
        "XINPUT_GAMEPAD_X",
        "XINPUT_GAMEPAD_Y",
        "XINPUT_GAMEPAD_LEFT_TRIGGER",
        "XINPUT_GAMEPAD_RIGHT_TRIGGER",
    };
    return names;
}

std::vector<std::string> XInputMappings::getAvailableXInputButtons() {
    const auto& names = xInputMappings();
    return {names.begin(), names.end()};
}

const std::set<std::string>& KeyBindTypeMappings::keyBindTypeMappings() {
    static const std::set<std::string> names = {"switch", "toggle", "hold"};
    return names;
}

std::vector<std::string> KeyBindTypeMappings::getAvailableKeyBindTypes() {
    const auto& names = keyBindTypeMappings();
    return {names.begin(), names.end()};
}

std::vector<std::string> KeyMappings::getAllAvailableKeys() {
    std::set<std::string> all = VirtualKeyMappings::virtualKeyMappings();
    all.insert(XInputMappings::xInputMappings().begin(), XInputMappings::xInputMappings().end());
    return {all.begin(), all.end()};
}

std::string KeyMappings::getDisplayName(std::string_view name) {
    constexpr std::string_view vk = "VK_", xinput = "XINPUT_GAMEPAD_";
    if (name.starts_with(vk))
        name.remove_prefix(vk.size());
    else if (name.starts_with(xinput))
        name.remove_prefix(xinput.size());
    std::string shown(name);
    for (char& c : shown)
        if (c == '_') c = ' ';
    return shown;
}

}  // namespace nvx
