#pragma once
// A shell window as the operating system knows it, for a GPU back end to make its own surface
// from (a Vulkan surface, or another API's swapchain): the shell knows windows, a renderer knows
// its GPU API, and this is all they share.
#include "engine/window.hpp"

#include "base/result.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace engine {

// An X window on its Xlib connection (`Display*`, `Window`).
struct XlibWindowHandle {
    void* display = nullptr;
    unsigned long window = 0;
};
// A Win32 window and the module whose class it has (`HWND`, `HINSTANCE`).
struct Win32WindowHandle {
    void* hwnd = nullptr;
    void* instance = nullptr;
};
using NativeWindowHandle = std::variant<XlibWindowHandle, Win32WindowHandle>;

// The kind of handle a shell's windows have, known before any window opens: a renderer sets up
// its API for it at start.
enum class NativeWindowSystem : std::uint8_t { Xlib, Win32 };

// What a GPU back end needs of the shell's windows.
class NativeWindows {
  public:
    virtual ~NativeWindows() = default;
    virtual NativeWindowSystem window_system() const = 0;
    // The window's handle. The window is the one drawn into from now on (the UI takes its input
    // from it) until another one's handle is asked for.
    virtual base::Result<NativeWindowHandle, std::string> draw_into(ShellWindowId id) = 0;
    // The pixels the window's drawing area has; zero when it has none.
    virtual glm::uvec2 drawable_size(ShellWindowId id) const = 0;
    // True once after anything happened to the window (exposed after being covered, shown,
    // moved, resized): it may have lost its pixels.
    virtual bool take_window_event(ShellWindowId id) = 0;
};

}  // namespace engine
