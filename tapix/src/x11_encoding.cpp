#include "tapix/detail/x11_encoding.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "tapix/detail/win32_encoding.hpp"

namespace tapix::x11 {
namespace {

// The keysyms the table uses: values of the X protocol's keysym encoding.
namespace ks {
constexpr std::uint32_t d0 = 0x30;
constexpr std::uint32_t d1 = 0x31;
constexpr std::uint32_t d2 = 0x32;
constexpr std::uint32_t d3 = 0x33;
constexpr std::uint32_t d4 = 0x34;
constexpr std::uint32_t d5 = 0x35;
constexpr std::uint32_t d6 = 0x36;
constexpr std::uint32_t d7 = 0x37;
constexpr std::uint32_t d8 = 0x38;
constexpr std::uint32_t d9 = 0x39;
constexpr std::uint32_t Alt_L = 0xffe9;
constexpr std::uint32_t Alt_R = 0xffea;
constexpr std::uint32_t BackSpace = 0xff08;
constexpr std::uint32_t Break = 0xff6b;
constexpr std::uint32_t Cancel = 0xff69;
constexpr std::uint32_t Caps_Lock = 0xffe5;
constexpr std::uint32_t Clear = 0xff0b;
constexpr std::uint32_t Control_L = 0xffe3;
constexpr std::uint32_t Control_R = 0xffe4;
constexpr std::uint32_t Delete = 0xffff;
constexpr std::uint32_t Down = 0xff54;
constexpr std::uint32_t End = 0xff57;
constexpr std::uint32_t Escape = 0xff1b;
constexpr std::uint32_t Execute = 0xff62;
constexpr std::uint32_t F1 = 0xffbe;
constexpr std::uint32_t F10 = 0xffc7;
constexpr std::uint32_t F11 = 0xffc8;
constexpr std::uint32_t F12 = 0xffc9;
constexpr std::uint32_t F13 = 0xffca;
constexpr std::uint32_t F14 = 0xffcb;
constexpr std::uint32_t F15 = 0xffcc;
constexpr std::uint32_t F16 = 0xffcd;
constexpr std::uint32_t F17 = 0xffce;
constexpr std::uint32_t F18 = 0xffcf;
constexpr std::uint32_t F19 = 0xffd0;
constexpr std::uint32_t F2 = 0xffbf;
constexpr std::uint32_t F20 = 0xffd1;
constexpr std::uint32_t F21 = 0xffd2;
constexpr std::uint32_t F22 = 0xffd3;
constexpr std::uint32_t F23 = 0xffd4;
constexpr std::uint32_t F24 = 0xffd5;
constexpr std::uint32_t F3 = 0xffc0;
constexpr std::uint32_t F4 = 0xffc1;
constexpr std::uint32_t F5 = 0xffc2;
constexpr std::uint32_t F6 = 0xffc3;
constexpr std::uint32_t F7 = 0xffc4;
constexpr std::uint32_t F8 = 0xffc5;
constexpr std::uint32_t F9 = 0xffc6;
constexpr std::uint32_t Hangul = 0xff31;
constexpr std::uint32_t Hangul_Hanja = 0xff34;
constexpr std::uint32_t Help = 0xff6a;
constexpr std::uint32_t Hiragana = 0xff25;
constexpr std::uint32_t Hiragana_Katakana = 0xff27;
constexpr std::uint32_t Home = 0xff50;
constexpr std::uint32_t ISO_Level3_Shift = 0xfe03;
constexpr std::uint32_t Insert = 0xff63;
constexpr std::uint32_t KP_0 = 0xffb0;
constexpr std::uint32_t KP_1 = 0xffb1;
constexpr std::uint32_t KP_2 = 0xffb2;
constexpr std::uint32_t KP_3 = 0xffb3;
constexpr std::uint32_t KP_4 = 0xffb4;
constexpr std::uint32_t KP_5 = 0xffb5;
constexpr std::uint32_t KP_6 = 0xffb6;
constexpr std::uint32_t KP_7 = 0xffb7;
constexpr std::uint32_t KP_8 = 0xffb8;
constexpr std::uint32_t KP_9 = 0xffb9;
constexpr std::uint32_t KP_Add = 0xffab;
constexpr std::uint32_t KP_Decimal = 0xffae;
constexpr std::uint32_t KP_Divide = 0xffaf;
constexpr std::uint32_t KP_Enter = 0xff8d;
constexpr std::uint32_t KP_Equal = 0xffbd;
constexpr std::uint32_t KP_Multiply = 0xffaa;
constexpr std::uint32_t KP_Separator = 0xffac;
constexpr std::uint32_t KP_Subtract = 0xffad;
constexpr std::uint32_t Kana_Lock = 0xff2d;
constexpr std::uint32_t Katakana = 0xff26;
constexpr std::uint32_t Left = 0xff51;
constexpr std::uint32_t Menu = 0xff67;
constexpr std::uint32_t Next = 0xff56;
constexpr std::uint32_t Num_Lock = 0xff7f;
constexpr std::uint32_t Pause = 0xff13;
constexpr std::uint32_t Print = 0xff61;
constexpr std::uint32_t Prior = 0xff55;
constexpr std::uint32_t Return = 0xff0d;
constexpr std::uint32_t Right = 0xff53;
constexpr std::uint32_t Scroll_Lock = 0xff14;
constexpr std::uint32_t Select = 0xff60;
constexpr std::uint32_t Shift_L = 0xffe1;
constexpr std::uint32_t Shift_R = 0xffe2;
constexpr std::uint32_t Super_L = 0xffeb;
constexpr std::uint32_t Super_R = 0xffec;
constexpr std::uint32_t Sys_Req = 0xff15;
constexpr std::uint32_t Tab = 0xff09;
constexpr std::uint32_t Up = 0xff52;
constexpr std::uint32_t XF86_AudioLowerVolume = 0x1008ff11;
constexpr std::uint32_t XF86_AudioMute = 0x1008ff12;
constexpr std::uint32_t XF86_AudioRaiseVolume = 0x1008ff13;
constexpr std::uint32_t XF86_Sleep = 0x1008ff2f;
constexpr std::uint32_t Zenkaku_Hankaku = 0xff2a;
constexpr std::uint32_t a = 0x61;
constexpr std::uint32_t apostrophe = 0x27;
constexpr std::uint32_t b = 0x62;
constexpr std::uint32_t backslash = 0x5c;
constexpr std::uint32_t bracketleft = 0x5b;
constexpr std::uint32_t bracketright = 0x5d;
constexpr std::uint32_t c = 0x63;
constexpr std::uint32_t comma = 0x2c;
constexpr std::uint32_t d = 0x64;
constexpr std::uint32_t e = 0x65;
constexpr std::uint32_t equal = 0x3d;
constexpr std::uint32_t f = 0x66;
constexpr std::uint32_t g = 0x67;
constexpr std::uint32_t grave = 0x60;
constexpr std::uint32_t h = 0x68;
constexpr std::uint32_t i = 0x69;
constexpr std::uint32_t j = 0x6a;
constexpr std::uint32_t k = 0x6b;
constexpr std::uint32_t kana_RO = 0x4db;
constexpr std::uint32_t l = 0x6c;
constexpr std::uint32_t less = 0x3c;
constexpr std::uint32_t m = 0x6d;
constexpr std::uint32_t minus = 0x2d;
constexpr std::uint32_t n = 0x6e;
constexpr std::uint32_t o = 0x6f;
constexpr std::uint32_t p = 0x70;
constexpr std::uint32_t period = 0x2e;
constexpr std::uint32_t q = 0x71;
constexpr std::uint32_t r = 0x72;
constexpr std::uint32_t s = 0x73;
constexpr std::uint32_t semicolon = 0x3b;
constexpr std::uint32_t slash = 0x2f;
constexpr std::uint32_t space = 0x20;
constexpr std::uint32_t t = 0x74;
constexpr std::uint32_t u = 0x75;
constexpr std::uint32_t v = 0x76;
constexpr std::uint32_t w = 0x77;
constexpr std::uint32_t x = 0x78;
constexpr std::uint32_t y = 0x79;
constexpr std::uint32_t yen = 0xa5;
constexpr std::uint32_t z = 0x7a;
}  // namespace ks

// The keysyms of each named key, in declaration order, the preferred keysym first.
struct KeysymRow {
    NamedKey key;
    std::array<std::uint32_t, 2> keysyms;  // 0: none
};

using K = NamedKey;
// clang-format off
constexpr KeysymRow kKeysyms[] = {
    {K::Alt, {ks::Alt_L}}, {K::AltGr, {ks::Alt_R, ks::ISO_Level3_Shift}}, {K::Backspace, {ks::BackSpace}},
    {K::CapsLock, {ks::Caps_Lock}}, {K::ControlLeft, {ks::Control_L}}, {K::ControlRight, {ks::Control_R}},
    {K::Delete, {ks::Delete}}, {K::DownArrow, {ks::Down}}, {K::End, {ks::End}}, {K::Escape, {ks::Escape}},
    {K::F1, {ks::F1}}, {K::F10, {ks::F10}}, {K::F11, {ks::F11}}, {K::F12, {ks::F12}}, {K::F13, {ks::F13}},
    {K::F14, {ks::F14}}, {K::F15, {ks::F15}}, {K::F16, {ks::F16}}, {K::F17, {ks::F17}}, {K::F18, {ks::F18}},
    {K::F19, {ks::F19}}, {K::F20, {ks::F20}}, {K::F21, {ks::F21}}, {K::F22, {ks::F22}}, {K::F23, {ks::F23}},
    {K::F24, {ks::F24}}, {K::F2, {ks::F2}}, {K::F3, {ks::F3}}, {K::F4, {ks::F4}}, {K::F5, {ks::F5}},
    {K::F6, {ks::F6}}, {K::F7, {ks::F7}}, {K::F8, {ks::F8}}, {K::F9, {ks::F9}},
    {K::Home, {ks::Home}}, {K::LeftArrow, {ks::Left}}, {K::MetaLeft, {ks::Super_L}}, {K::MetaRight, {ks::Super_R}},
    {K::PageDown, {ks::Next}}, {K::PageUp, {ks::Prior}}, {K::Return, {ks::Return}}, {K::RightArrow, {ks::Right}},
    {K::ShiftLeft, {ks::Shift_L}}, {K::ShiftRight, {ks::Shift_R}}, {K::Space, {ks::space}}, {K::Tab, {ks::Tab}},
    {K::UpArrow, {ks::Up}}, {K::PrintScreen, {ks::Print, ks::Sys_Req}}, {K::ScrollLock, {ks::Scroll_Lock}},
    {K::Pause, {ks::Pause, ks::Break}}, {K::NumLock, {ks::Num_Lock}}, {K::BackQuote, {ks::grave}},
    {K::Num1, {ks::d1}}, {K::Num2, {ks::d2}}, {K::Num3, {ks::d3}}, {K::Num4, {ks::d4}}, {K::Num5, {ks::d5}},
    {K::Num6, {ks::d6}}, {K::Num7, {ks::d7}}, {K::Num8, {ks::d8}}, {K::Num9, {ks::d9}}, {K::Num0, {ks::d0}},
    {K::Minus, {ks::minus}}, {K::Equal, {ks::equal}},
    {K::KeyQ, {ks::q}}, {K::KeyW, {ks::w}}, {K::KeyE, {ks::e}}, {K::KeyR, {ks::r}}, {K::KeyT, {ks::t}},
    {K::KeyY, {ks::y}}, {K::KeyU, {ks::u}}, {K::KeyI, {ks::i}}, {K::KeyO, {ks::o}}, {K::KeyP, {ks::p}},
    {K::LeftBracket, {ks::bracketleft}}, {K::RightBracket, {ks::bracketright}},
    {K::KeyA, {ks::a}}, {K::KeyS, {ks::s}}, {K::KeyD, {ks::d}}, {K::KeyF, {ks::f}}, {K::KeyG, {ks::g}},
    {K::KeyH, {ks::h}}, {K::KeyJ, {ks::j}}, {K::KeyK, {ks::k}}, {K::KeyL, {ks::l}},
    {K::SemiColon, {ks::semicolon}}, {K::Quote, {ks::apostrophe}}, {K::BackSlash, {ks::backslash}},
    {K::IntlBackslash, {ks::less}}, {K::IntlRo, {ks::kana_RO}}, {K::IntlYen, {ks::yen}},
    {K::KanaMode, {ks::Hiragana_Katakana}},
    {K::KeyZ, {ks::z}}, {K::KeyX, {ks::x}}, {K::KeyC, {ks::c}}, {K::KeyV, {ks::v}}, {K::KeyB, {ks::b}},
    {K::KeyN, {ks::n}}, {K::KeyM, {ks::m}}, {K::Comma, {ks::comma}}, {K::Dot, {ks::period}}, {K::Slash, {ks::slash}},
    {K::Insert, {ks::Insert}},
    {K::KpReturn, {ks::KP_Enter}}, {K::KpMinus, {ks::KP_Subtract}}, {K::KpPlus, {ks::KP_Add}},
    {K::KpMultiply, {ks::KP_Multiply}}, {K::KpDivide, {ks::KP_Divide}}, {K::KpDecimal, {ks::KP_Decimal}},
    {K::KpEqual, {ks::KP_Equal}}, {K::KpComma, {ks::KP_Separator}},
    {K::Kp0, {ks::KP_0}}, {K::Kp1, {ks::KP_1}}, {K::Kp2, {ks::KP_2}}, {K::Kp3, {ks::KP_3}}, {K::Kp4, {ks::KP_4}},
    {K::Kp5, {ks::KP_5}}, {K::Kp6, {ks::KP_6}}, {K::Kp7, {ks::KP_7}}, {K::Kp8, {ks::KP_8}}, {K::Kp9, {ks::KP_9}},
    {K::VolumeUp, {ks::XF86_AudioRaiseVolume}}, {K::VolumeDown, {ks::XF86_AudioLowerVolume}},
    {K::VolumeMute, {ks::XF86_AudioMute}},
    {K::Lang1, {ks::Hangul}}, {K::Lang2, {ks::Hangul_Hanja}}, {K::Lang3, {ks::Katakana}}, {K::Lang4, {ks::Hiragana}},
    {K::Lang5, {ks::Zenkaku_Hankaku}},
    {K::Apps, {ks::Menu}}, {K::Cancel, {ks::Cancel}}, {K::Clear, {ks::Clear}}, {K::Kana, {ks::Kana_Lock}},
{K::Hanja, {ks::Hangul_Hanja}}, {K::Print, {ks::Print}}, {K::Select, {ks::Select}},
    {K::Execute, {ks::Execute}}, {K::Help, {ks::Help}}, {K::Sleep, {ks::XF86_Sleep}},
    // Function, Hangul, Junja, Final, Hanji and Separator: no keysym names them (Hangul's key
    // reads as Lang1; like the first three it has no code on Windows either).
};
// clang-format on

std::uint16_t read_u16(const unsigned char* p) {
    // Wire data of a local connection is in the host's byte order, which is little-endian here.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

std::vector<std::uint32_t> keysyms_of(NamedKey key) {
    std::vector<std::uint32_t> out;
    for (const auto& row : kKeysyms)
        if (row.key == key)
            for (std::uint32_t keysym : row.keysyms)
                if (keysym != 0) out.push_back(keysym);
    return out;
}

std::optional<NamedKey> key_of_keysym(std::uint32_t keysym) {
    if (keysym == 0) return std::nullopt;
    for (const auto& row : kKeysyms)
        for (std::uint32_t k : row.keysyms)
            if (k == keysym) return row.key;
    return std::nullopt;
}

Keymap::Keymap(std::uint32_t first, std::vector<Groups> keys) : first_(first), keys_(std::move(keys)) {
    read_.reserve(keys_.size());
    naming_.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const auto code = first_ + static_cast<std::uint32_t>(i);
        std::optional<NamedKey> named;
        std::uint32_t naming = 0;
        for (const auto& levels : keys_[i]) {
            for (std::uint32_t keysym : levels)
                if ((named = key_of_keysym(keysym))) {
                    naming = keysym;
                    break;
                }
            if (named) break;
        }
        read_.push_back(named ? HookKey(*named) : HookKey::raw_key(RawKey{RawKind::LinuxXorgKeycode, code}));
        naming_.push_back(naming);
    }
}

HookKey Keymap::key_of(std::uint32_t keycode) const {
    if (keycode >= first_ && keycode - first_ < read_.size()) return read_[keycode - first_];
    return HookKey::raw_key(RawKey{RawKind::LinuxXorgKeycode, keycode});
}

std::optional<std::uint32_t> Keymap::keycode_of(NamedKey key) const {
    const auto wanted = keysyms_of(key);
    // The key's keysyms in their order of preference (AltGr: Alt_R before ISO_Level3_Shift).
    for (std::uint32_t keysym : wanted)
        for (std::size_t i = 0; i < read_.size(); ++i)
            if (naming_[i] == keysym && read_[i] == HookKey(key))
                return first_ + static_cast<std::uint32_t>(i);
    // A key that reads back as another of the same keysym (Print as PrintScreen).
    for (std::uint32_t keysym : wanted)
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (!keys_[i].empty() && !keys_[i][0].empty() && keys_[i][0][0] == keysym)
                return first_ + static_cast<std::uint32_t>(i);
    return std::nullopt;
}

std::optional<std::uint32_t> Keymap::keycode_for(const HookKey& key) const {
    switch (key.kind) {
        case HookKey::Kind::Named: return keycode_of(key.named);
        case HookKey::Kind::Unknown: {
            const HookKey named = key_from_virtual_key(key.code);
            if (!named.is_named()) return std::nullopt;
            return keycode_of(named.named);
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
            return keycode_of(*named);
        }
        case RawKind::WinVirtualKeycode: {
            const HookKey named = key_from_virtual_key(key.code);
            if (!named.is_named()) return std::nullopt;
            return keycode_of(named.named);
        }
        case RawKind::MacVirtualKeycode: return std::nullopt;
    }
    return std::nullopt;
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

std::optional<DecodedEvent> decode_device_event(const unsigned char* data, std::size_t size,
                                                const Keymap& keymap) {
    if (data == nullptr || size < 32) return std::nullopt;
    const std::uint8_t type = data[0] & 0x7F;  // the top bit marks events sent by a client
    const std::uint8_t detail = data[1];
    using B = HookButton::Kind;
    switch (type) {
        case kKeyPress:
        case kKeyRelease: {
            const HookKey key = keymap.key_of(detail);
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
        if (value < kMin[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return std::nullopt;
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
