#include "tapix/detail/win32_encoding.hpp"

#include <cmath>
#include <limits>

namespace tapix::win32 {
namespace {

// Two's-complement wrap of a 64-bit value to 32 bits, as Windows' 32-bit arithmetic does.
std::int32_t wrap32(std::int64_t value) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu));
}

std::uint32_t saturate_u32(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

HookButton button(HookButton::Kind kind, std::uint32_t number = 0) {
    return HookButton{kind, number};
}

}  // namespace

std::optional<ConvertedKey> convert_keyboard_message(std::uint32_t message, std::uint32_t virtual_key,
                                                     std::uint32_t scan_code) {
    const bool press = message == kWmKeyDown || message == kWmSysKeyDown;
    const bool release = message == kWmKeyUp || message == kWmSysKeyUp;
    if (!press && !release) return std::nullopt;
    const std::uint32_t code = (virtual_key == kVkPacket ? scan_code : virtual_key) & 0xFFFFu;
    const HookKey key = key_from_virtual_key(code);
    if (press) return ConvertedKey{KeyPress{key}, code};
    return ConvertedKey{KeyRelease{key}, code};
}

std::optional<InputEventKind> convert_mouse_message(std::uint32_t message, std::int32_t x, std::int32_t y,
                                                    std::uint32_t mouse_data) {
    using K = HookButton::Kind;
    const std::uint32_t high_word = mouse_data >> 16;
    switch (message) {
        case kWmMouseMove: return MouseMove{static_cast<double>(x), static_cast<double>(y)};
        case kWmLButtonDown: return ButtonPress{button(K::Left)};
        case kWmLButtonUp: return ButtonRelease{button(K::Left)};
        case kWmRButtonDown: return ButtonPress{button(K::Right)};
        case kWmRButtonUp: return ButtonRelease{button(K::Right)};
        case kWmMButtonDown: return ButtonPress{button(K::Middle)};
        case kWmMButtonUp: return ButtonRelease{button(K::Middle)};
        case kWmXButtonDown: return ButtonPress{button(K::Unknown, high_word & 0xFFu)};
        case kWmXButtonUp: return ButtonRelease{button(K::Unknown, high_word & 0xFFu)};
        case kWmMouseWheel:
        case kWmMouseHWheel: {
            const auto notches =
                static_cast<std::int64_t>(static_cast<std::int16_t>(high_word)) / kWheelDelta;
            if (message == kWmMouseWheel) return Wheel{0, notches};
            return Wheel{notches, 0};
        }
        default: return std::nullopt;
    }
}

std::uint32_t hook_position_code(std::uint32_t scan_code, bool extended) {
    if (!extended || scan_code == 0x36 || scan_code == 0x45) return scan_code;
    return scan_code | 0xE000u;
}

std::int32_t to_i32_saturated(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::optional<AbsoluteMove> absolute_move(double x, double y, std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    // (X + 1) x 65535 wraps in 32 bits; the division truncates toward zero. Dividing in 64 bits
    // gives the same quotient and cannot overflow.
    auto scale = [](std::int32_t coordinate, std::int32_t size) {
        const std::int32_t product =
            wrap32(static_cast<std::int64_t>(wrap32(std::int64_t{coordinate} + 1)) * 65535);
        return wrap32(std::int64_t{product} / size);
    };
    return AbsoluteMove{scale(to_i32_saturated(x), width), scale(to_i32_saturated(y), height)};
}

std::optional<std::int32_t> wheel_mouse_data(std::int64_t delta) {
    if (delta < std::numeric_limits<std::int16_t>::min() || delta > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    const auto wrapped = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint64_t>(delta * kWheelDelta) & 0xFFFFu));
    return std::int32_t{wrapped};
}

std::optional<KeyCodes> key_codes_for_injection(const HookKey& key) {
    const auto virtual_key = virtual_key_of(key);
    if (!virtual_key) return std::nullopt;
    const HookKey resolved = key.kind == HookKey::Kind::Unknown ? key_from_virtual_key(key.code) : key;
    const auto scan_code = scan_code_of(resolved);
    if (!scan_code) return std::nullopt;
    return KeyCodes{*virtual_key, *scan_code};
}

KeyboardInput scan_code_input(std::uint32_t scan_code, bool release) {
    std::uint32_t flags = kKeyEventScanCode;
    if (scan_code >= 0xE000 && scan_code <= 0xE1FF) flags |= kKeyEventExtendedKey;
    if (release) flags |= kKeyEventKeyUp;
    return KeyboardInput{0, static_cast<std::uint16_t>(scan_code & 0xFFFFu), flags};
}

KeyboardInput named_key_input(KeyCodes codes, bool release, std::uint32_t language) {
    if (codes.scan_code != 0) return scan_code_input(codes.scan_code, release);
    std::uint32_t virtual_key = codes.virtual_key;
    if (virtual_key == kVkRightMenu && (language & 0xFFFFu) == kLanguageKorean) virtual_key = kVkHangul;
    return KeyboardInput{static_cast<std::uint16_t>(virtual_key & 0xFFFFu), 0, release ? kKeyEventKeyUp : 0};
}

MouseButtonInput mouse_button_input(HookButton b, bool release) {
    switch (b.kind) {
        case HookButton::Kind::Left: return {release ? kMouseEventLeftUp : kMouseEventLeftDown, 0};
        case HookButton::Kind::Right: return {release ? kMouseEventRightUp : kMouseEventRightDown, 0};
        case HookButton::Kind::Middle: return {release ? kMouseEventMiddleUp : kMouseEventMiddleDown, 0};
        case HookButton::Kind::Unknown: return {release ? kMouseEventXUp : kMouseEventXDown, b.unknown};
    }
    return {};
}

std::optional<std::uint32_t> button_message(HookButton b, bool release) {
    switch (b.kind) {
        case HookButton::Kind::Left: return release ? kWmLButtonUp : kWmLButtonDown;
        case HookButton::Kind::Right: return release ? kWmRButtonUp : kWmRButtonDown;
        case HookButton::Kind::Middle: return release ? kWmMButtonUp : kWmMButtonDown;
        case HookButton::Kind::Unknown: return std::nullopt;
    }
    return std::nullopt;
}

std::uint32_t button_lparam(double x, double y) {
    const std::uint32_t low = saturate_u32(x) > 0xFFFFu ? 0xFFFFu : saturate_u32(x);
    const std::uint32_t high = saturate_u32(y) & 0xFFFFu;
    return low | (high << 16);
}

std::uint32_t point_lparam(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(x) & 0xFFFFu) | ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16);
}

std::uint32_t key_lparam(std::uint32_t scan_code, bool release) {
    std::uint32_t lparam = (scan_code & 0xFFu) << 16;
    if (scan_code >= 0xE000 && scan_code <= 0xE1FF) lparam |= 1u << 24;
    if (release) lparam |= (1u << 30) | (1u << 31);
    return lparam;
}

std::uint32_t wheel_wparam(std::int64_t delta) {
    const auto amount = static_cast<std::uint32_t>((static_cast<std::uint64_t>(delta) * 120u) & 0xFFFFFFFFu);
    return amount << 16;
}

}  // namespace tapix::win32
