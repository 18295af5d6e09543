#pragma once
// The key vocabulary of the system-wide hook: named keys, keys known only by their virtual-key
// code, and raw platform codes; and the translation of named keys to and from Windows
// virtual-key codes and scan codes (set 1, extended keys as 0xE0xx).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tapix {

// clang-format off
enum class NamedKey : std::uint8_t {
    Alt, AltGr, Backspace, CapsLock, ControlLeft, ControlRight, Delete, DownArrow, End, Escape,
    F1, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
    F2, F3, F4, F5, F6, F7, F8, F9,
    Home, LeftArrow, MetaLeft, MetaRight, PageDown, PageUp, Return, RightArrow, ShiftLeft,
    ShiftRight, Space, Tab, UpArrow, PrintScreen, ScrollLock, Pause, NumLock, BackQuote,
    Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Num0, Minus, Equal,
    KeyQ, KeyW, KeyE, KeyR, KeyT, KeyY, KeyU, KeyI, KeyO, KeyP, LeftBracket, RightBracket,
    KeyA, KeyS, KeyD, KeyF, KeyG, KeyH, KeyJ, KeyK, KeyL, SemiColon, Quote, BackSlash,
    IntlBackslash, IntlRo, IntlYen, KanaMode,
    KeyZ, KeyX, KeyC, KeyV, KeyB, KeyN, KeyM, Comma, Dot, Slash, Insert,
    KpReturn, KpMinus, KpPlus, KpMultiply, KpDivide, KpDecimal, KpEqual, KpComma,
    Kp0, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9,
    VolumeUp, VolumeDown, VolumeMute, Lang1, Lang2, Lang3, Lang4, Lang5,
    Function, Apps, Cancel, Clear, Kana, Hangul, Junja, Final, Hanja, Hanji,
    Print, Select, Execute, Help, Sleep, Separator
};
// clang-format on

inline constexpr std::size_t kNamedKeyCount = 145;

std::string_view named_key_name(NamedKey key);
std::optional<NamedKey> named_key_from_name(std::string_view name);

// The platform code a `RawKey` carries.
enum class RawKind : std::uint8_t {
    ScanCode,
    WinVirtualKeycode,
    LinuxXorgKeycode,
    LinuxConsoleKeycode,
    MacVirtualKeycode
};

std::string_view raw_kind_name(RawKind kind);

struct RawKey {
    RawKind kind = RawKind::ScanCode;
    std::uint32_t code = 0;

    constexpr bool operator==(const RawKey&) const = default;
};

// A key: named, `Unknown` (a virtual-key code without a name) or `RawKey`.
struct HookKey {
    enum class Kind : std::uint8_t { Named, Unknown, Raw };

    Kind kind = Kind::Named;
    NamedKey named = NamedKey::Alt;   // meaningful only for Named
    std::uint32_t code = 0;           // the virtual-key code of Unknown, the number of Raw
    RawKind raw = RawKind::ScanCode;  // meaningful only for Raw

    constexpr HookKey() = default;
    constexpr HookKey(NamedKey key) : named(key) {}  // NOLINT: a named key converts implicitly
    static constexpr HookKey unknown(std::uint32_t virtual_key) {
        HookKey key;
        key.kind = Kind::Unknown;
        key.code = virtual_key;
        return key;
    }
    static constexpr HookKey raw_key(RawKey raw_key) {
        HookKey key;
        key.kind = Kind::Raw;
        key.raw = raw_key.kind;
        key.code = raw_key.code;
        return key;
    }

    constexpr bool is_named() const { return kind == Kind::Named; }
    constexpr RawKey as_raw() const { return RawKey{raw, code}; }

    constexpr bool operator==(const HookKey& other) const {
        if (kind != other.kind) return false;
        switch (kind) {
            case Kind::Named: return named == other.named;
            case Kind::Unknown: return code == other.code;
            case Kind::Raw: return raw == other.raw && code == other.code;
        }
        return false;
    }
};

// Text forms: "KeyA", "Unknown(255)", "RawKey(ScanCode(28))".
std::string to_string(const HookKey& key);
std::string to_string(RawKey key);

// The Windows virtual-key code of a key: none for `Function`, `Hangul`, `Hanji` and raw keys;
// `Unknown`(n) gives n.
std::optional<std::uint32_t> virtual_key_of(const HookKey& key);
// The scan code of a key (0 where the key has none on the keyboard): none for `Function`,
// `Hangul`, `Hanji` and raw keys; `Unknown`(n) gives n.
std::optional<std::uint32_t> scan_code_of(const HookKey& key);
// The first named key in declaration order whose virtual-key code is `code`, else `Unknown`(code).
HookKey key_from_virtual_key(std::uint32_t code);
// The first named key in declaration order whose scan code is `scan` (none for 0).
std::optional<NamedKey> key_from_scan_code(std::uint32_t scan);

}  // namespace tapix
