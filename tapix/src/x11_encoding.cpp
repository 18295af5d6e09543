#include "tapix/detail/x11_encoding.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "tapix/detail/win32_encoding.hpp"

namespace tapix::x11 {
namespace {

// Linux input event codes; the X key code is the code + 8.
struct EvdevRow {
    NamedKey key;
    std::uint32_t evdev;
};

using K = NamedKey;
constexpr EvdevRow kEvdev[] = {
    {K::Alt, 56}, {K::AltGr, 100}, {K::Backspace, 14}, {K::CapsLock, 58},
    {K::ControlLeft, 29}, {K::ControlRight, 97}, {K::Delete, 111}, {K::DownArrow, 108},
    {K::End, 107}, {K::Escape, 1},
    {K::F1, 59}, {K::F10, 68}, {K::F11, 87}, {K::F12, 88}, {K::F13, 183}, {K::F14, 184},
    {K::F15, 185}, {K::F16, 186}, {K::F17, 187}, {K::F18, 188}, {K::F19, 189}, {K::F20, 190},
    {K::F21, 191}, {K::F22, 192}, {K::F23, 193}, {K::F24, 194},
    {K::F2, 60}, {K::F3, 61}, {K::F4, 62}, {K::F5, 63}, {K::F6, 64}, {K::F7, 65}, {K::F8, 66},
    {K::F9, 67},
    {K::Home, 102}, {K::LeftArrow, 105}, {K::MetaLeft, 125}, {K::MetaRight, 126},
    {K::PageDown, 109}, {K::PageUp, 104}, {K::Return, 28}, {K::RightArrow, 106},
    {K::ShiftLeft, 42}, {K::ShiftRight, 54}, {K::Space, 57}, {K::Tab, 15}, {K::UpArrow, 103},
    {K::PrintScreen, 99}, {K::ScrollLock, 70}, {K::Pause, 119}, {K::NumLock, 69},
    {K::BackQuote, 41},
    {K::Num1, 2}, {K::Num2, 3}, {K::Num3, 4}, {K::Num4, 5}, {K::Num5, 6}, {K::Num6, 7},
    {K::Num7, 8}, {K::Num8, 9}, {K::Num9, 10}, {K::Num0, 11}, {K::Minus, 12}, {K::Equal, 13},
    {K::KeyQ, 16}, {K::KeyW, 17}, {K::KeyE, 18}, {K::KeyR, 19}, {K::KeyT, 20}, {K::KeyY, 21},
    {K::KeyU, 22}, {K::KeyI, 23}, {K::KeyO, 24}, {K::KeyP, 25}, {K::LeftBracket, 26},
    {K::RightBracket, 27},
    {K::KeyA, 30}, {K::KeyS, 31}, {K::KeyD, 32}, {K::KeyF, 33}, {K::KeyG, 34}, {K::KeyH, 35},
    {K::KeyJ, 36}, {K::KeyK, 37}, {K::KeyL, 38}, {K::SemiColon, 39}, {K::Quote, 40},
    {K::BackSlash, 43}, {K::IntlBackslash, 86}, {K::IntlRo, 89}, {K::IntlYen, 124},
    {K::KanaMode, 93},
    {K::KeyZ, 44}, {K::KeyX, 45}, {K::KeyC, 46}, {K::KeyV, 47}, {K::KeyB, 48}, {K::KeyN, 49},
    {K::KeyM, 50}, {K::Comma, 51}, {K::Dot, 52}, {K::Slash, 53}, {K::Insert, 110},
    {K::KpReturn, 96}, {K::KpMinus, 74}, {K::KpPlus, 78}, {K::KpMultiply, 55}, {K::KpDivide, 98},
    {K::KpDecimal, 83}, {K::KpEqual, 117}, {K::KpComma, 121},
    {K::Kp0, 82}, {K::Kp1, 79}, {K::Kp2, 80}, {K::Kp3, 81}, {K::Kp4, 75}, {K::Kp5, 76},
    {K::Kp6, 77}, {K::Kp7, 71}, {K::Kp8, 72}, {K::Kp9, 73},
    {K::VolumeUp, 115}, {K::VolumeDown, 114}, {K::VolumeMute, 113},
    {K::Lang1, 122}, {K::Lang2, 123}, {K::Lang3, 90}, {K::Lang4, 91}, {K::Lang5, 85},
    {K::Apps, 127}, {K::Cancel, 223}, {K::Hanja, 123}, {K::Print, 210}, {K::Help, 138},
    {K::Sleep, 142},
    // Function, Clear, Kana, Hangul, Junja, Final, Hanji, Select, Execute and Separator have
    // no code in the X key map (or one beyond the 8-bit X key codes).
};

std::uint16_t read_u16(const unsigned char* p) {
    // Wire data of a local connection is in the host's byte order, which is little-endian here.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::optional<std::uint32_t> x_keycode_of(NamedKey key) {
    for (const auto& row : kEvdev)
        if (row.key == key) return row.evdev + 8;
    return std::nullopt;
}

std::optional<std::uint32_t> x_keycode_for(const HookKey& key) {
    switch (key.kind) {
        case HookKey::Kind::Named: return x_keycode_of(key.named);
        case HookKey::Kind::Unknown: {
            const HookKey named = key_from_virtual_key(key.code);
            if (!named.is_named()) return std::nullopt;
            return x_keycode_of(named.named);
        }
        case HookKey::Kind::Raw: break;
    }
    switch (key.raw) {
        case RawKind::LinuxXorgKeycode:
            if (key.code < kMinKeycode || key.code > kMaxKeycode) return std::nullopt;
            return key.code;
        case RawKind::LinuxConsoleKeycode:
            if (key.code > kMaxKeycode - 8) return std::nullopt;
            return key.code + 8;
        case RawKind::ScanCode: {
            const auto named = key_from_scan_code(key.code);
            if (!named) return std::nullopt;
            return x_keycode_of(*named);
        }
        case RawKind::WinVirtualKeycode: {
            const HookKey named = key_from_virtual_key(key.code);
            if (!named.is_named()) return std::nullopt;
            return x_keycode_of(named.named);
        }
        case RawKind::MacVirtualKeycode: return std::nullopt;
    }
    return std::nullopt;
}

HookKey key_from_x_keycode(std::uint32_t keycode) {
    // Rows are in declaration order, so the first match is the first named key with the code.
    for (const auto& row : kEvdev)
        if (row.evdev + 8 == keycode) return HookKey(row.key);
    return HookKey::raw_key(RawKey{RawKind::LinuxXorgKeycode, keycode});
}

std::optional<std::uint32_t> x_button_of(HookButton button) {
    switch (button.kind) {
        case HookButton::Kind::Left: return 1;
        case HookButton::Kind::Middle: return 2;
        case HookButton::Kind::Right: return 3;
        case HookButton::Kind::Unknown:
            if (button.unknown == 0 || button.unknown > 255 - 7) return std::nullopt;
            return button.unknown + 7;
    }
    return std::nullopt;
}

std::uint32_t vertical_wheel_button(std::int64_t delta) {
    if (delta == 0) return 0;
    return delta > 0 ? kWheelUp : kWheelDown;
}

std::uint32_t horizontal_wheel_button(std::int64_t delta) {
    if (delta == 0) return 0;
    return delta > 0 ? kWheelRight : kWheelLeft;
}

std::optional<DecodedEvent> decode_device_event(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size < 32) return std::nullopt;
    const std::uint8_t type = data[0] & 0x7F;  // the top bit marks events sent by a client
    const std::uint8_t detail = data[1];
    using B = HookButton::Kind;
    switch (type) {
        case kKeyPress:
        case kKeyRelease: {
            const HookKey key = key_from_x_keycode(detail);
            const std::uint32_t position = key.is_named() ? scan_code_of(key).value_or(0) : 0;
            if (type == kKeyPress) return DecodedEvent{KeyPress{key}, detail, position};
            return DecodedEvent{KeyRelease{key}, detail, position};
        }
        case kButtonPress:
        case kButtonRelease: {
            const bool press = type == kButtonPress;
            HookButton button;
            switch (detail) {
                case 1: button = {B::Left, 0}; break;
                case 2: button = {B::Middle, 0}; break;
                case 3: button = {B::Right, 0}; break;
                case kWheelUp: return press ? std::optional(DecodedEvent{Wheel{0, 1}}) : std::nullopt;
                case kWheelDown: return press ? std::optional(DecodedEvent{Wheel{0, -1}}) : std::nullopt;
                case kWheelLeft: return press ? std::optional(DecodedEvent{Wheel{-1, 0}}) : std::nullopt;
                case kWheelRight: return press ? std::optional(DecodedEvent{Wheel{1, 0}}) : std::nullopt;
                default:
                    if (detail == 0) return std::nullopt;
                    button = {B::Unknown, static_cast<std::uint32_t>(detail - 7)};
                    break;
            }
            if (press) return DecodedEvent{ButtonPress{button}};
            return DecodedEvent{ButtonRelease{button}};
        }
        case kMotionNotify: {
            // root-x and root-y follow type, detail, sequence, time, root, event and child.
            const auto x = static_cast<std::int16_t>(read_u16(data + 20));
            const auto y = static_cast<std::int16_t>(read_u16(data + 22));
            return DecodedEvent{MouseMove{static_cast<double>(x), static_cast<double>(y)}};
        }
        default: return std::nullopt;
    }
}

std::int32_t clamp_coordinate(double value) {
    return std::clamp(win32::to_i32_saturated(value), std::int32_t{-32768}, std::int32_t{32767});
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3Fu);
        }
        static constexpr std::array<char32_t, 5> kMin = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kMin[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        out.push_back(value);
        i += length;
    }
    return out;
}

bool title_contains(std::string_view title, std::string_view name, LowerFn lower) {
    auto haystack = decode_utf8(title);
    auto needle = decode_utf8(name);
    if (!haystack || !needle || haystack->empty()) return false;
    std::transform(haystack->begin(), haystack->end(), haystack->begin(), lower);
    std::transform(needle->begin(), needle->end(), needle->begin(), lower);
    return haystack->find(*needle) != std::u32string::npos;
}

}  // namespace tapix::x11
