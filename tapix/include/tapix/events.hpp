#pragma once
// Input events as the hook reports them and as the library injects or posts them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/keys.hpp"
#include "tapix/hook_key.hpp"

namespace tapix {

// A mouse button: `Left`, `Right`, `Middle`, or `Unknown`(X-button number, 1 or 2).
using HookButton = base::HookButton;

struct KeyPress {
    HookKey key;
    bool operator==(const KeyPress&) const = default;
};
struct KeyRelease {
    HookKey key;
    bool operator==(const KeyRelease&) const = default;
};
struct ButtonPress {
    HookButton button;
    bool operator==(const ButtonPress&) const = default;
};
struct ButtonRelease {
    HookButton button;
    bool operator==(const ButtonRelease&) const = default;
};
// Client coordinates of the target window, pixels.
struct ButtonPressAt {
    HookButton button;
    double x = 0;
    double y = 0;
    bool operator==(const ButtonPressAt&) const = default;
};
struct ButtonReleaseAt {
    HookButton button;
    double x = 0;
    double y = 0;
    bool operator==(const ButtonReleaseAt&) const = default;
};
// Screen pixels (for injection: counted from the virtual screen's top-left corner).
struct MouseMove {
    double x = 0;
    double y = 0;
    bool operator==(const MouseMove&) const = default;
};
// Wheel notches; positive y turns away from the user, positive x tilts right.
struct Wheel {
    std::int64_t delta_x = 0;
    std::int64_t delta_y = 0;
    bool operator==(const Wheel&) const = default;
};

// What happened; the alternatives are in the order of their numbers 0 to 7.
using InputEventKind = std::variant<KeyPress, KeyRelease, ButtonPress, ButtonRelease, ButtonPressAt,
                                    ButtonReleaseAt, MouseMove, Wheel>;

// What the listen callback receives.
struct HookEvent {
    InputEventKind kind;
    std::chrono::system_clock::time_point time;  // when the hook ran
    // Key events: the code that was converted (Windows: the virtual-key code, or the scan-code
    // field for VK_PACKET, low 16 bits; X11: the X key code). 0 for mouse events.
    std::uint32_t platform_code = 0;
    // Key events: the scan code, extended keys as 0xE0xx (X11: the named key's scan code, or 0).
    std::uint32_t position_code = 0;
    // The hook record's extra-information word (Windows); 0 on X11.
    std::uint64_t extra_info = 0;
};

enum class HookKind : std::uint8_t { Keyboard, Mouse };

// A native window handle: an HWND's value on Windows, a window id (XID) on X11.
using WindowHandle = std::uintptr_t;

// The window an event is posted to: by handle when present (name ignored), else by name.
struct WindowTarget {
    std::optional<WindowHandle> handle;
    std::string name;
};

struct HookListenError {
    enum class Kind : std::uint8_t {
        KeyHookError,
        MouseHookError,
        EventTapError,
        LoopSourceError,
        MissingDisplayError,
        KeyboardError,
        RecordContextEnablingError,
        RecordContextError,
        XRecordExtensionError
    };
    Kind kind = Kind::KeyHookError;
    std::uint32_t code = 0;  // the Windows error code of KeyHookError and MouseHookError

    bool operator==(const HookListenError&) const = default;
};

// "KeyHookError(5)", "MouseHookError(1428)", or the bare name for the others.
std::string to_string(const HookListenError& error);

struct SimulateError {
    bool operator==(const SimulateError&) const = default;
};

inline std::string to_string(SimulateError) {
    return "SimulateError";
}

}  // namespace tapix
