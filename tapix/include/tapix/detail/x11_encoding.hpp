#pragma once
// The X11 back end's encodings as plain functions: X key codes (evdev numbering + 8, as the
// X server's evdev key map has them) and buttons to and from the library's keys and events.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tapix/events.hpp"

namespace tapix::x11 {

// Core protocol event types as XRecord reports them.
inline constexpr std::uint8_t kKeyPress = 2;
inline constexpr std::uint8_t kKeyRelease = 3;
inline constexpr std::uint8_t kButtonPress = 4;
inline constexpr std::uint8_t kButtonRelease = 5;
inline constexpr std::uint8_t kMotionNotify = 6;

inline constexpr std::uint32_t kMinKeycode = 8;
inline constexpr std::uint32_t kMaxKeycode = 255;

// The X key code of a named key; none for keys the X key map has no code for.
std::optional<std::uint32_t> x_keycode_of(NamedKey key);
// The X key code to inject for a key: named keys by the table; `Unknown` codes and raw Windows
// codes through their named key; `LinuxXorgKeycode` as it is; `LinuxConsoleKeycode` + 8.
std::optional<std::uint32_t> x_keycode_for(const HookKey& key);
// The key of an X key code: the first named key with that code, else RawKey(LinuxXorgKeycode).
HookKey key_from_x_keycode(std::uint32_t keycode);

// The X button of a mouse button: Left 1, Middle 2, Right 3, Unknown(n) 7 + n (8 and 9 are the
// first and second extra buttons). None for Unknown(0) and numbers past the last X button.
std::optional<std::uint32_t> x_button_of(HookButton button);

// The X buttons of wheel notches.
inline constexpr std::uint32_t kWheelUp = 4;
inline constexpr std::uint32_t kWheelDown = 5;
inline constexpr std::uint32_t kWheelLeft = 6;
inline constexpr std::uint32_t kWheelRight = 7;
// The button that turns the wheel one notch in the direction of `delta` (0: none).
std::uint32_t vertical_wheel_button(std::int64_t delta);
std::uint32_t horizontal_wheel_button(std::int64_t delta);

// One device event of the core protocol (32 bytes of wire data), as the listener reports it.
// Button releases of the wheel buttons and anything else give nothing.
struct DecodedEvent {
    InputEventKind kind;
    std::uint32_t platform_code = 0;
    std::uint32_t position_code = 0;
};
std::optional<DecodedEvent> decode_device_event(const unsigned char* data, std::size_t size);

// A coordinate of a sent event: X's 16-bit signed range.
std::int32_t clamp_coordinate(double value);

// Case-insensitive search of a window title (UTF-8) for `name` (UTF-8), with full Unicode
// lower-casing given by `lower`. False when either text is not valid UTF-8 or the title is empty.
using LowerFn = char32_t (*)(char32_t);
bool title_contains(std::string_view title, std::string_view name, LowerFn lower);
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace tapix::x11
