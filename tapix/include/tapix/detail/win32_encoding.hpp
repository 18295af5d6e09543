#pragma once
// The Windows back end's encodings as plain functions: hook messages to events, and events to
// SendInput records and window messages. No Windows header is needed, so they run anywhere.
#include <cstdint>
#include <optional>

#include "tapix/events.hpp"

namespace tapix::win32 {

// Window messages.
inline constexpr std::uint32_t kWmKeyDown = 0x100;
inline constexpr std::uint32_t kWmKeyUp = 0x101;
inline constexpr std::uint32_t kWmSysKeyDown = 0x104;
inline constexpr std::uint32_t kWmSysKeyUp = 0x105;
inline constexpr std::uint32_t kWmMouseMove = 0x200;
inline constexpr std::uint32_t kWmLButtonDown = 0x201;
inline constexpr std::uint32_t kWmLButtonUp = 0x202;
inline constexpr std::uint32_t kWmRButtonDown = 0x204;
inline constexpr std::uint32_t kWmRButtonUp = 0x205;
inline constexpr std::uint32_t kWmMButtonDown = 0x207;
inline constexpr std::uint32_t kWmMButtonUp = 0x208;
inline constexpr std::uint32_t kWmMouseWheel = 0x20A;
inline constexpr std::uint32_t kWmXButtonDown = 0x20B;
inline constexpr std::uint32_t kWmXButtonUp = 0x20C;
inline constexpr std::uint32_t kWmMouseHWheel = 0x20E;

inline constexpr int kWhKeyboardLowLevel = 13;
inline constexpr int kWhMouseLowLevel = 14;
inline constexpr std::uint32_t kLlkhfExtended = 0x01;

inline constexpr std::uint32_t kVkPacket = 0xE7;
inline constexpr std::uint32_t kVkHangul = 21;
inline constexpr std::uint32_t kVkRightMenu = 165;
inline constexpr std::uint32_t kLanguageKorean = 0x412;
inline constexpr std::uint32_t kMapVkToVsc = 0;
inline constexpr std::uint32_t kMapVscToVkEx = 3;

inline constexpr std::uint32_t kKeyEventExtendedKey = 0x1;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x2;
inline constexpr std::uint32_t kKeyEventScanCode = 0x8;

inline constexpr std::uint32_t kMouseEventLeftDown = 0x2;
inline constexpr std::uint32_t kMouseEventLeftUp = 0x4;
inline constexpr std::uint32_t kMouseEventRightDown = 0x8;
inline constexpr std::uint32_t kMouseEventRightUp = 0x10;
inline constexpr std::uint32_t kMouseEventMiddleDown = 0x20;
inline constexpr std::uint32_t kMouseEventMiddleUp = 0x40;
inline constexpr std::uint32_t kMouseEventXDown = 0x80;
inline constexpr std::uint32_t kMouseEventXUp = 0x100;
inline constexpr std::uint32_t kMouseEventWheel = 0x800;
inline constexpr std::uint32_t kMouseEventHWheel = 0x1000;
// MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK
inline constexpr std::uint32_t kMouseEventAbsoluteMove = 0xC001;

inline constexpr int kSmXVirtualScreen = 76;
inline constexpr int kSmYVirtualScreen = 77;
inline constexpr int kSmCxVirtualScreen = 78;
inline constexpr int kSmCyVirtualScreen = 79;

inline constexpr std::int32_t kWheelDelta = 120;
inline constexpr int kInputRecordSize = 40;  // sizeof(INPUT) on 64-bit Windows

// A keyboard hook message (wParam) with the record's virtual-key and scan codes, as an event
// and the code that was converted (the event's platform code). Nothing for other messages.
struct ConvertedKey {
    InputEventKind kind;
    std::uint32_t platform_code = 0;
};
std::optional<ConvertedKey> convert_keyboard_message(std::uint32_t message, std::uint32_t virtual_key,
                                                     std::uint32_t scan_code);

// A mouse hook message with the record's point and mouse data. Nothing for other messages.
std::optional<InputEventKind> convert_mouse_message(std::uint32_t message, std::int32_t x, std::int32_t y,
                                                    std::uint32_t mouse_data);

// The event's position code: the scan code, 0xE000 added for extended keys except 0x36 and 0x45.
std::uint32_t hook_position_code(std::uint32_t scan_code, bool extended);

// Truncated toward zero, saturated at the 32-bit limits, NaN gives 0.
std::int32_t to_i32_saturated(double value);

// The absolute move of SendInput over a virtual screen of `width` x `height`: dx, dy in 0..65535
// units; none when either size is 0.
struct AbsoluteMove {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    bool operator==(const AbsoluteMove&) const = default;
};
std::optional<AbsoluteMove> absolute_move(double x, double y, std::int32_t width, std::int32_t height);

// The mouse data of one SendInput wheel record: delta x 120 in 16-bit arithmetic, sign-extended;
// none when `delta` does not fit in 16 bits.
std::optional<std::int32_t> wheel_mouse_data(std::int64_t delta);

// Virtual-key and scan code of a key as injection uses them: an `Unknown` code with a named row
// becomes that key first. None for keys without codes and for raw keys.
struct KeyCodes {
    std::uint32_t virtual_key = 0;
    std::uint32_t scan_code = 0;
    bool operator==(const KeyCodes&) const = default;
};
std::optional<KeyCodes> key_codes_for_injection(const HookKey& key);

// The fields of a keyboard INPUT record.
struct KeyboardInput {
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    std::uint32_t flags = 0;
    bool operator==(const KeyboardInput&) const = default;
};
// A named or Unknown key; `language` is the low 16 bits of the foreground keyboard layout.
KeyboardInput named_key_input(KeyCodes codes, bool release, std::uint32_t language);
// A key given by its scan code.
KeyboardInput scan_code_input(std::uint32_t scan_code, bool release);

// Flags and mouse data of a mouse-button INPUT record.
struct MouseButtonInput {
    std::uint32_t flags = 0;
    std::uint32_t data = 0;
    bool operator==(const MouseButtonInput&) const = default;
};
MouseButtonInput mouse_button_input(HookButton button, bool release);

// The message of a posted button press or release; none for `Unknown` buttons.
std::optional<std::uint32_t> button_message(HookButton button, bool release);
// lParam of a posted button message: x clamped to 0..65535, y clamped below at 0 and cut to 16 bits.
std::uint32_t button_lparam(double x, double y);
// lParam of a point: low word x, high word y (each cut to 16 bits).
std::uint32_t point_lparam(std::int32_t x, std::int32_t y);
// lParam of a posted key message for `scan_code`.
std::uint32_t key_lparam(std::uint32_t scan_code, bool release);
// wParam of a posted wheel message: (delta x 120) << 16 in 32-bit arithmetic.
std::uint32_t wheel_wparam(std::int64_t delta);

}  // namespace tapix::win32
