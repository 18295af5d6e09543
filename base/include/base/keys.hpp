#pragma once
// Keyboard keys named by their position (W3C UI Events key codes) and mouse buttons, as the
// engine's input reports them and as the key-binding records store them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace base {

// Every named key, in the order of the key-binding files' variant lists; `Unidentified` first.
// clang-format off
enum class KeyCode : std::uint8_t {
    Unidentified, Backquote, Backslash, BracketLeft, BracketRight, Comma, Digit0, Digit1,
    Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Equal, IntlBackslash, IntlRo, IntlYen, KeyA, KeyB, KeyC, KeyD,
    KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL,
    KeyM, KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT,
    KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ, Minus, Period,
    Quote, Semicolon, Slash, AltLeft, AltRight, Backspace, CapsLock, ContextMenu,
    ControlLeft, ControlRight, Enter, SuperLeft, SuperRight, ShiftLeft, ShiftRight, Space,
    Tab, Convert, KanaMode, Lang1, Lang2, Lang3, Lang4, Lang5,
    NonConvert, Delete, End, Help, Home, Insert, PageDown, PageUp,
    ArrowDown, ArrowLeft, ArrowRight, ArrowUp, NumLock, Numpad0, Numpad1, Numpad2,
    Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, NumpadAdd,
    NumpadBackspace, NumpadClear, NumpadClearEntry, NumpadComma, NumpadDecimal, NumpadDivide, NumpadEnter, NumpadEqual,
    NumpadHash, NumpadMemoryAdd, NumpadMemoryClear, NumpadMemoryRecall, NumpadMemoryStore, NumpadMemorySubtract, NumpadMultiply, NumpadParenLeft,
    NumpadParenRight, NumpadStar, NumpadSubtract, Escape, Fn, FnLock, PrintScreen, ScrollLock,
    Pause, BrowserBack, BrowserFavorites, BrowserForward, BrowserHome, BrowserRefresh, BrowserSearch, BrowserStop,
    Eject, LaunchApp1, LaunchApp2, LaunchMail, MediaPlayPause, MediaSelect, MediaStop, MediaTrackNext,
    MediaTrackPrevious, Power, Sleep, AudioVolumeDown, AudioVolumeMute, AudioVolumeUp, WakeUp, Meta,
    Hyper, Turbo, Abort, Resume, Suspend, Again, Copy, Cut,
    Find, Open, Paste, Props, Select, Undo, Hiragana, Katakana,
    F1, F2, F3, F4, F5, F6, F7, F8,
    F9, F10, F11, F12, F13, F14, F15, F16,
    F17, F18, F19, F20, F21, F22, F23, F24,
    F25, F26, F27, F28, F29, F30, F31, F32,
    F33, F34, F35
};

inline constexpr std::size_t kKeyCodeCount = 195;

inline constexpr std::array<std::string_view, kKeyCodeCount> kKeyCodeNames = {
    "Unidentified", "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Digit0", "Digit1",
    "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
    "Equal", "IntlBackslash", "IntlRo", "IntlYen", "KeyA", "KeyB", "KeyC", "KeyD",
    "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL",
    "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT",
    "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ", "Minus", "Period",
    "Quote", "Semicolon", "Slash", "AltLeft", "AltRight", "Backspace", "CapsLock", "ContextMenu",
    "ControlLeft", "ControlRight", "Enter", "SuperLeft", "SuperRight", "ShiftLeft", "ShiftRight", "Space",
    "Tab", "Convert", "KanaMode", "Lang1", "Lang2", "Lang3", "Lang4", "Lang5",
    "NonConvert", "Delete", "End", "Help", "Home", "Insert", "PageDown", "PageUp",
    "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "NumLock", "Numpad0", "Numpad1", "Numpad2",
    "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadAdd",
    "NumpadBackspace", "NumpadClear", "NumpadClearEntry", "NumpadComma", "NumpadDecimal", "NumpadDivide", "NumpadEnter", "NumpadEqual",
    "NumpadHash", "NumpadMemoryAdd", "NumpadMemoryClear", "NumpadMemoryRecall", "NumpadMemoryStore", "NumpadMemorySubtract", "NumpadMultiply", "NumpadParenLeft",
    "NumpadParenRight", "NumpadStar", "NumpadSubtract", "Escape", "Fn", "FnLock", "PrintScreen", "ScrollLock",
    "Pause", "BrowserBack", "BrowserFavorites", "BrowserForward", "BrowserHome", "BrowserRefresh", "BrowserSearch", "BrowserStop",
    "Eject", "LaunchApp1", "LaunchApp2", "LaunchMail", "MediaPlayPause", "MediaSelect", "MediaStop", "MediaTrackNext",
    "MediaTrackPrevious", "Power", "Sleep", "AudioVolumeDown", "AudioVolumeMute", "AudioVolumeUp", "WakeUp", "Meta",
    "Hyper", "Turbo", "Abort", "Resume", "Suspend", "Again", "Copy", "Cut",
    "Find", "Open", "Paste", "Props", "Select", "Undo", "Hiragana", "Katakana",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
    "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16",
    "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
    "F25", "F26", "F27", "F28", "F29", "F30", "F31", "F32",
    "F33", "F34", "F35"
};
// clang-format on

constexpr std::string_view key_code_name(KeyCode code) {
    return kKeyCodeNames[static_cast<std::size_t>(code)];
}

constexpr std::optional<KeyCode> key_code_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKeyCodeCount; ++i)
        if (kKeyCodeNames[i] == name) return static_cast<KeyCode>(i);
    return std::nullopt;
}

// The platform's own code of a key that has no name.
struct NativeKeyId {
    enum class Kind : std::uint8_t { Unidentified, Android, MacOS, Windows, Xkb };
    Kind kind = Kind::Unidentified;
    std::uint32_t code = 0;  // u16 for MacOS and Windows

    bool operator==(const NativeKeyId&) const = default;
};

// A key: a named code, or `Unidentified` carrying the native code.
struct KeyId {
    KeyCode code = KeyCode::Unidentified;
    NativeKeyId native{};  // meaningful only when code is Unidentified

    constexpr KeyId() = default;
    constexpr KeyId(KeyCode key) : code(key) {}  // NOLINT: a named key converts implicitly
    static constexpr KeyId unidentified(NativeKeyId native_id) {
        KeyId key;
        key.native = native_id;
        return key;
    }

    constexpr bool operator==(const KeyId& other) const {
        return code == other.code && (code != KeyCode::Unidentified || native == other.native);
    }
};

// A mouse button of the renderer's own window input.
struct MouseKey {
    enum class Kind : std::uint8_t { Left, Right, Middle, Back, Forward, Other };
    Kind kind = Kind::Left;
    std::uint16_t other = 0;  // meaningful only for Other

    constexpr bool operator==(const MouseKey& b) const {
        return kind == b.kind && (kind != Kind::Other || other == b.other);
    }
};

// A mouse button as the system-wide input hook reports it.
struct HookButton {
    enum class Kind : std::uint8_t { Left, Right, Middle, Unknown };
    Kind kind = Kind::Left;
    std::uint32_t unknown = 0;  // meaningful only for Unknown

    constexpr bool operator==(const HookButton& b) const {
        return kind == b.kind && (kind != Kind::Unknown || unknown == b.unknown);
    }
};

}  // namespace base

template <>
struct std::hash<base::KeyId> {
    std::size_t operator()(const base::KeyId& key) const noexcept {
        std::size_t h = static_cast<std::size_t>(key.code);
        if (key.code == base::KeyCode::Unidentified)
            h ^= (static_cast<std::size_t>(key.native.kind) << 40) ^ (std::size_t{key.native.code} << 8);
        return h;
    }
};
