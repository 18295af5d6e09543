#include "tapix/hook_key.hpp"

#include <array>

namespace tapix {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct KeyRow {
    std::string_view name;
    std::uint32_t virtual_key;  // kNone: the key has no virtual-key code
    std::uint32_t scan_code;    // kNone: no scan code at all; 0: none on the keyboard
};

// One row per named key, in declaration order.
constexpr std::array<KeyRow, kNamedKeyCount> kKeys = {{
    {"Alt", 0xA4, 0x38},
    {"AltGr", 0xA5, 0xE038},
    {"Backspace", 0x08, 0x0E},
    {"CapsLock", 0x14, 0x3A},
    {"ControlLeft", 0xA2, 0x1D},
    {"ControlRight", 0xA3, 0xE01D},
    {"Delete", 0x2E, 0xE053},
    {"DownArrow", 0x28, 0xE050},
    {"End", 0x23, 0xE04F},
    {"Escape", 0x1B, 0x01},
    {"F1", 0x70, 0x3B},
    {"F10", 0x79, 0x44},
    {"F11", 0x7A, 0x57},
    {"F12", 0x7B, 0x58},
    {"F13", 0x7C, 0x64},
    {"F14", 0x7D, 0x65},
    {"F15", 0x7E, 0x66},
    {"F16", 0x7F, 0x67},
    {"F17", 0x80, 0x68},
    {"F18", 0x81, 0x69},
    {"F19", 0x82, 0x6A},
    {"F20", 0x83, 0x6B},
    {"F21", 0x84, 0x6C},
    {"F22", 0x85, 0x6D},
    {"F23", 0x86, 0x6E},
    {"F24", 0x87, 0x76},
    {"F2", 0x71, 0x3C},
    {"F3", 0x72, 0x3D},
    {"F4", 0x73, 0x3E},
    {"F5", 0x74, 0x3F},
    {"F6", 0x75, 0x40},
    {"F7", 0x76, 0x41},
    {"F8", 0x77, 0x42},
    {"F9", 0x78, 0x43},
    {"Home", 0x24, 0xE047},
    {"LeftArrow", 0x25, 0xE04B},
    {"MetaLeft", 0x5B, 0xE05B},
    {"MetaRight", 0x5C, 0xE05C},
    {"PageDown", 0x22, 0xE051},
    {"PageUp", 0x21, 0xE049},
    {"Return", 0x0D, 0x1C},
    {"RightArrow", 0x27, 0xE04D},
    {"ShiftLeft", 0xA0, 0x2A},
    {"ShiftRight", 0xA1, 0x36},
    {"Space", 0x20, 0x39},
    {"Tab", 0x09, 0x0F},
    {"UpArrow", 0x26, 0xE048},
    {"PrintScreen", 0x2C, 0xE037},
    {"ScrollLock", 0x91, 0x46},
    {"Pause", 0x13, 0x00},
    {"NumLock", 0x90, 0x45},
    {"BackQuote", 0xC0, 0x29},
    {"Num1", 0x31, 0x02},
    {"Num2", 0x32, 0x03},
    {"Num3", 0x33, 0x04},
    {"Num4", 0x34, 0x05},
    {"Num5", 0x35, 0x06},
    {"Num6", 0x36, 0x07},
    {"Num7", 0x37, 0x08},
    {"Num8", 0x38, 0x09},
    {"Num9", 0x39, 0x0A},
    {"Num0", 0x30, 0x0B},
    {"Minus", 0xBD, 0x0C},
    {"Equal", 0xBB, 0x0D},
    {"KeyQ", 0x51, 0x10},
    {"KeyW", 0x57, 0x11},
    {"KeyE", 0x45, 0x12},
    {"KeyR", 0x52, 0x13},
    {"KeyT", 0x54, 0x14},
    {"KeyY", 0x59, 0x15},
    {"KeyU", 0x55, 0x16},
    {"KeyI", 0x49, 0x17},
    {"KeyO", 0x4F, 0x18},
    {"KeyP", 0x50, 0x19},
    {"LeftBracket", 0xDB, 0x1A},
    {"RightBracket", 0xDD, 0x1B},
    {"KeyA", 0x41, 0x1E},
    {"KeyS", 0x53, 0x1F},
    {"KeyD", 0x44, 0x20},
    {"KeyF", 0x46, 0x21},
    {"KeyG", 0x47, 0x22},
    {"KeyH", 0x48, 0x23},
    {"KeyJ", 0x4A, 0x24},
    {"KeyK", 0x4B, 0x25},
    {"KeyL", 0x4C, 0x26},
    {"SemiColon", 0xBA, 0x27},
    {"Quote", 0xDE, 0x28},
    {"BackSlash", 0xDC, 0x2B},
    {"IntlBackslash", 0xE2, 0x56},
    {"IntlRo", 0xE2, 0x73},
    {"IntlYen", 0xDC, 0x7D},
    {"KanaMode", 0x00, 0x70},
    {"KeyZ", 0x5A, 0x2C},
    {"KeyX", 0x58, 0x2D},
    {"KeyC", 0x43, 0x2E},
    {"KeyV", 0x56, 0x2F},
    {"KeyB", 0x42, 0x30},
    {"KeyN", 0x4E, 0x31},
    {"KeyM", 0x4D, 0x32},
    {"Comma", 0xBC, 0x33},
    {"Dot", 0xBE, 0x34},
    {"Slash", 0xBF, 0x35},
    {"Insert", 0x2D, 0xE052},
    {"KpReturn", 0x0D, 0xE01C},
    {"KpMinus", 0x6D, 0x4A},
    {"KpPlus", 0x6B, 0x4E},
    {"KpMultiply", 0x6A, 0x37},
    {"KpDivide", 0x6F, 0xE035},
    {"KpDecimal", 0x6E, 0x53},
    {"KpEqual", 0x00, 0x59},
    {"KpComma", 0x00, 0x7E},
    {"Kp0", 0x60, 0x52},
    {"Kp1", 0x61, 0x4F},
    {"Kp2", 0x62, 0x50},
    {"Kp3", 0x63, 0x51},
    {"Kp4", 0x64, 0x4B},
    {"Kp5", 0x65, 0x4C},
    {"Kp6", 0x66, 0x4D},
    {"Kp7", 0x67, 0x47},
    {"Kp8", 0x68, 0x48},
    {"Kp9", 0x69, 0x49},
    {"VolumeUp", 0xAF, 0xE030},
    {"VolumeDown", 0xAE, 0xE02E},
    {"VolumeMute", 0xAD, 0xE020},
    {"Lang1", 0x1D, 0x7B},
    {"Lang2", 0x1C, 0x79},
    {"Lang3", 0x00, 0x78},
    {"Lang4", 0x00, 0x77},
    {"Lang5", 0x00, 0x76},
    {"Function", kNone, kNone},
    {"Apps", 0x5D, 0xE05D},
    {"Cancel", 0x03, 0x00},
    {"Clear", 0x0C, 0x00},
    {"Kana", 0x15, 0x80},
    {"Hangul", kNone, kNone},
    {"Junja", 0x17, 0x00},
    {"Final", 0x18, 0x00},
    {"Hanja", 0x19, 0xF1},
    {"Hanji", kNone, kNone},
    {"Print", 0x2A, 0x00},
    {"Select", 0x29, 0x00},
    {"Execute", 0x2B, 0x00},
    {"Help", 0x2F, 0x00},
    {"Sleep", 0x5F, 0x00},
    {"Separator", 0x6C, 0x00},
}};

constexpr const KeyRow& row_of(NamedKey key) {
    return kKeys[static_cast<std::size_t>(key)];
}

constexpr std::array<std::string_view, 5> kRawKindNames = {
    "ScanCode", "WinVirtualKeycode", "LinuxXorgKeycode", "LinuxConsoleKeycode", "MacVirtualKeycode"};

constexpr std::optional<std::uint32_t> present(std::uint32_t value) {
    if (value == kNone) return std::nullopt;
    return value;
}

}  // namespace

static_assert(static_cast<std::size_t>(NamedKey::Separator) + 1 == kNamedKeyCount);

std::string_view named_key_name(NamedKey key) {
    return row_of(key).name;
}

std::optional<NamedKey> named_key_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i].name == name) return static_cast<NamedKey>(i);
    return std::nullopt;
}

std::string_view raw_kind_name(RawKind kind) {
    return kRawKindNames[static_cast<std::size_t>(kind)];
}

std::string to_string(RawKey key) {
    std::string text(raw_kind_name(key.kind));
    text += '(';
    text += std::to_string(key.code);
    text += ')';
    return text;
}

std::string to_string(const HookKey& key) {
    switch (key.kind) {
        case HookKey::Kind::Named: return std::string(named_key_name(key.named));
        case HookKey::Kind::Unknown: return "Unknown(" + std::to_string(key.code) + ")";
        case HookKey::Kind::Raw: return "RawKey(" + to_string(key.as_raw()) + ")";
    }
    return {};
}

std::optional<std::uint32_t> virtual_key_of(const HookKey& key) {
    switch (key.kind) {
        case HookKey::Kind::Named: return present(row_of(key.named).virtual_key);
        case HookKey::Kind::Unknown: return key.code;
        case HookKey::Kind::Raw: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> scan_code_of(const HookKey& key) {
    switch (key.kind) {
        case HookKey::Kind::Named: return present(row_of(key.named).scan_code);
        case HookKey::Kind::Unknown: return key.code;
        case HookKey::Kind::Raw: return std::nullopt;
    }
    return std::nullopt;
}

HookKey key_from_virtual_key(std::uint32_t code) {
    if (code == kNone) return HookKey::unknown(code);  // the table's marker for "no code"
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i].virtual_key == code) return HookKey(static_cast<NamedKey>(i));
    return HookKey::unknown(code);
}

std::optional<NamedKey> key_from_scan_code(std::uint32_t scan) {
    if (scan == 0 || scan == kNone) return std::nullopt;
    for (std::size_t i = 0; i < kKeys.size(); ++i)
        if (kKeys[i].scan_code == scan) return static_cast<NamedKey>(i);
    return std::nullopt;
}

}  // namespace tapix
