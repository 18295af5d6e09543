// The key, button and key-type names the configuration screen offers, and how each is shown.
#include <gtest/gtest.h>

#include "gamemode/key_names.hpp"

namespace {

using nvx::KeyMappings;
using Names = std::vector<std::string>;

const Names kVirtualKeys = {
    "VK_ADD",      "VK_BACKSPACE", "VK_CAPS",     "VK_CONTROL",  "VK_DECIMAL", "VK_DELETE",    "VK_DIVIDE",
    "VK_DOWN",     "VK_END",       "VK_ESCAPE",   "VK_F1",       "VK_F10",     "VK_F11",       "VK_F12",
    "VK_F13",      "VK_F14",       "VK_F15",      "VK_F16",      "VK_F17",     "VK_F18",       "VK_F19",
    "VK_F2",       "VK_F20",       "VK_F21",      "VK_F22",      "VK_F23",     "VK_F24",       "VK_F3",
    "VK_F4",       "VK_F5",        "VK_F6",       "VK_F7",       "VK_F8",      "VK_F9",        "VK_HOME",
    "VK_INSERT",   "VK_LBRACKET",  "VK_LEFT",     "VK_LMOUSE",   "VK_MENU",    "VK_MMOUSE",    "VK_MOUSE4",
    "VK_MOUSE5",   "VK_MULTIPLY",  "VK_NUMPAD0",  "VK_NUMPAD1",  "VK_NUMPAD2", "VK_NUMPAD3",   "VK_NUMPAD4",
    "VK_NUMPAD5",  "VK_NUMPAD6",   "VK_NUMPAD7",  "VK_NUMPAD8",  "VK_NUMPAD9", "VK_OEM_MINUS", "VK_OEM_PLUS",
    "VK_PAUSE",    "VK_PGDWN",     "VK_PGUP",     "VK_RBRACKET", "VK_RIGHT",   "VK_RMOUSE",    "VK_SHIFT",
    "VK_SNAPSHOT", "VK_SPACE",     "VK_SUBTRACT", "VK_TAB",      "VK_UP",
};
const Names kXInputButtons = {
    "XINPUT_GAMEPAD_A",
    "XINPUT_GAMEPAD_B",
    "XINPUT_GAMEPAD_BACK",
    "XINPUT_GAMEPAD_DPAD_DOWN",
    "XINPUT_GAMEPAD_DPAD_LEFT",
    "XINPUT_GAMEPAD_DPAD_RIGHT",
    "XINPUT_GAMEPAD_DPAD_UP",
    "XINPUT_GAMEPAD_GUIDE",
    "XINPUT_GAMEPAD_LEFT_SHOULDER",
    "XINPUT_GAMEPAD_LEFT_THUMB",
    "XINPUT_GAMEPAD_LEFT_TRIGGER",
    "XINPUT_GAMEPAD_RIGHT_SHOULDER",
    "XINPUT_GAMEPAD_RIGHT_THUMB",
    "XINPUT_GAMEPAD_RIGHT_TRIGGER",
    "XINPUT_GAMEPAD_START",
    "XINPUT_GAMEPAD_X",
    "XINPUT_GAMEPAD_Y",
};

TEST(KeyNames, EachListHoldsExactlyItsNamesInCharacterOrder) {
    EXPECT_EQ(kVirtualKeys.size(), 68u);
    EXPECT_EQ(nvx::VirtualKeyMappings::getAvailableVirtualKeys(), kVirtualKeys);
    EXPECT_EQ(nvx::XInputMappings::getAvailableXInputButtons(), kXInputButtons);
    EXPECT_EQ(nvx::KeyBindTypeMappings::getAvailableKeyBindTypes(), (Names{"hold", "switch", "toggle"}));
}

TEST(KeyNames, AllKeysAreTheKeyboardNamesThenTheGamepadNames) {
    Names all = KeyMappings::getAllAvailableKeys();
    Names expected = kVirtualKeys;
    expected.insert(expected.end(), kXInputButtons.begin(), kXInputButtons.end());
    EXPECT_EQ(all, expected);
    ASSERT_EQ(all.size(), 85u);
    EXPECT_EQ(all.front(), "VK_ADD");
    EXPECT_EQ(all.back(), "XINPUT_GAMEPAD_Y");
    // No natural-number order: F2 stands between F19 and F20.
    auto at = [&all](const char* name) { return std::find(all.begin(), all.end(), name) - all.begin(); };
    EXPECT_EQ(at("VK_F2"), at("VK_F19") + 1);
    EXPECT_EQ(at("VK_F20"), at("VK_F2") + 1);
}

TEST(KeyNames, DisplayNamesDropOnePrefixAndTurnUnderscoresIntoSpaces) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"VK_NUMPAD7", "NUMPAD7"},
        {"VK_OEM_MINUS", "OEM MINUS"},
        {"VK_LBRACKET", "LBRACKET"},
        {"XINPUT_GAMEPAD_RIGHT_THUMB", "RIGHT THUMB"},
        {"XINPUT_GAMEPAD_DPAD_UP", "DPAD UP"},
        {"hold", "hold"},
        {"MY_KEY", "MY KEY"},             // no known prefix: kept whole
        {"XINPUT_GAMEPAD_VK_A", "VK A"},  // only one prefix comes off
        {"VK_", ""},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(KeyMappings::getDisplayName(name), shown) << name;
}

}  // namespace
