#pragma once
// The desktop window shell on SDL2: the monitors come from the monitor list the program hands
// in (so the shell names a monitor as the rest of the program does), else from SDL's displays;
// SDL's events become shell events, and window requests become SDL calls. Borderless full
// screen is a borderless window moved and sized to the monitor's bounds, which works with and
// without a window manager. It hands out its windows' native handles for a renderer to make
// its own surfaces from (`NativeWindows`), and the app's UI context takes its display, time and
// input from the window drawn into.
#include "engine/monitor_list.hpp"
#include "engine/native_window.hpp"
#include "engine/ui_context.hpp"
#include "engine/window.hpp"

#include "base/result.hpp"

#include <memory>
#include <string>
#include <vector>

namespace engine {

// The W3C code name of an SDL scancode (`Unidentified` with the scancode for keys without one).
base::KeyId key_from_sdl_scancode(int scancode);
// The engine's button for an SDL mouse button number.
base::MouseKey mouse_key_from_sdl(int button);

class SdlWindowShell final : public WindowShell, public NativeWindows {
  public:
    // Starts SDL's video subsystem; an error when there is no display to talk to, or when its
    // window system is none whose windows have a native handle here (X, Win32). The monitors
    // are read from `monitors` at the first poll and again each time it tells of a change.
    static base::Result<std::shared_ptr<SdlWindowShell>, std::string> create(
        std::shared_ptr<MonitorList> monitors = nullptr);
    ~SdlWindowShell() override;
    SdlWindowShell(const SdlWindowShell&) = delete;
    SdlWindowShell& operator=(const SdlWindowShell&) = delete;

    // ImGui's platform side (its SDL2 back end): each frame of `ui` gets the display, time and
    // input of the window drawn into (`draw_into`). The pointer and the buttons are those of the
    // events this shell's polls took.
    void attach_ui(UiContext ui);
    // Where the window is and how large, in desktop pixels (tests).
    glm::ivec2 window_position(ShellWindowId id) const;
    glm::uvec2 window_size(ShellWindowId id) const;
    // The monitors as the shell reads them now (the list's, else SDL's).
    std::vector<Monitor> monitors() const;

    void poll(std::vector<ShellEvent>& out) override;
    ShellWindowId create_window(const Window& window, const Monitor* position_monitor,
                                const Monitor* mode_monitor, ShellWindowState& state) override;
    void destroy_window(ShellWindowId id) override;
    void set_title(ShellWindowId id, const std::string& title) override;
    void set_position(ShellWindowId id, const WindowPosition& position, const Monitor* monitor) override;
    void set_resizable(ShellWindowId id, bool resizable) override;
    void set_decorations(ShellWindowId id, bool decorations) override;
    void set_visible(ShellWindowId id, bool visible) override;
    void set_level(ShellWindowId id, WindowLevel level) override;
    void set_mode(ShellWindowId id, const WindowMode& mode, const Monitor* monitor) override;
    void set_physical_size(ShellWindowId id, glm::uvec2 size) override;
    void set_cursor_position(ShellWindowId id, glm::dvec2 physical) override;
    void focus(ShellWindowId id) override;
    void set_cursor_icon(ShellWindowId id, SystemCursorIcon icon) override;

    NativeWindowSystem window_system() const override;
    base::Result<NativeWindowHandle, std::string> draw_into(ShellWindowId id) override;
    glm::uvec2 drawable_size(ShellWindowId id) const override;
    bool take_window_event(ShellWindowId id) override;

    struct Impl;

  private:
    SdlWindowShell();
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
