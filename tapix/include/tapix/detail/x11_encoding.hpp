#pragma once
// The X11 back end's encodings as plain functions: keys to and from keysyms and the server's key
// codes (through its keyboard map), buttons to and from the library's keys and events.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The keysyms that stand for a named key, the preferred one first; empty for keys no keysym
// names (Function, Junja, Final, Hanji, Separator and the like).
std::vector<std::uint32_t> keysyms_of(NamedKey key);
// The first named key, in declaration order, that a keysym stands for.
std::optional<NamedKey> key_of_keysym(std::uint32_t keysym);

// The server's keyboard map as keys and keysyms: for each X key code, the keysyms of its groups,
// each group's levels in order. Which code a key has is the server's business (evdev rules,
// xfree86 rules, any layout); this is the only place the library learns it.
class Keymap {
  public:
    using Groups = std::vector<std::vector<std::uint32_t>>;
    Keymap() = default;
    // `keys[i]` holds the groups of key code `first + i`.
    Keymap(std::uint32_t first, std::vector<Groups> keys);

    // The key of an X key code: the named key of its first keysym that names one (groups and
    // levels in order, so a keypad key is its digit, not its navigation level), else
    // RawKey(LinuxXorgKeycode).
    HookKey key_of(std::uint32_t keycode) const;
    // The key code to press for a named key: the lowest code that reads back as that key through
    // its preferred keysym, then through the others; else the lowest whose first level carries
    // one of its keysyms. None when the map has neither.
    std::optional<std::uint32_t> keycode_of(NamedKey key) const;
    // The key code to inject for any key: `Unknown` codes and raw Windows codes through their
    // named key; `LinuxXorgKeycode` as it is; `LinuxConsoleKeycode` + 8 (the evdev numbering
    // of the input devices).
    std::optional<std::uint32_t> keycode_for(const HookKey& key) const;
    bool has(const HookKey& key) const { return keycode_for(key).has_value(); }

  private:
    std::uint32_t first_ = kMinKeycode;
    std::vector<Groups> keys_;
    std::vector<HookKey> read_;          // key_of, for each code from first_
    std::vector<std::uint32_t> naming_;  // the keysym that named it (0: none)
};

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

// One device event of the core protocol (32 bytes of wire data), as the listener reports it,
// keys read through `keymap`. Button releases of the wheel buttons and anything else give nothing.
struct DecodedEvent {
    InputEventKind kind;
    std::uint32_t platform_code = 0;
    std::uint32_t position_code = 0;
};
std::optional<DecodedEvent> decode_device_event(const unsigned char* data, std::size_t size,
                                                const Keymap& keymap);

// A coordinate of a sent event: X's 16-bit signed range.
std::int32_t clamp_coordinate(double value);

// Case-insensitive search of a window title (UTF-8) for `name` (UTF-8), with full Unicode
// lower-casing given by `lower`. False when either text is not valid UTF-8 or the title is empty.
using LowerFn = char32_t (*)(char32_t);
bool title_contains(std::string_view title, std::string_view name, LowerFn lower);
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace tapix::x11
