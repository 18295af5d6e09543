#include "engine/sdl_shell.hpp"

#include "base/log.hpp"

#include "sdl_button_times.hpp"
#include "sdl_native_window.hpp"
#include "sdl_ui.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace engine {

namespace {

constexpr const char* kTarget = "engine::sdl";

struct OpenWindow {
    SDL_Window* window = nullptr;
    std::uint32_t sdl_id = 0;
    glm::uvec2 windowed_size{0};  // restored when leaving full screen
    bool decorations = true;
    // Borderless full screen: the bounds it must keep. A window manager may still be taking
    // the frame off when the move arrives and place it by the old frame; it is put back.
    std::optional<Monitor> borderless_on;
    int corrections = 0;
    bool window_event = false;  // since `take_window_event` last asked
};

// FNV-1a, for SDL's displays (no monitor list to name them).
std::uint32_t fallback_id(const std::string& name, int index) {
    std::uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    h = (h ^ static_cast<std::uint32_t>(index)) * 16777619u;
    return h | 0x80000000u;
}

SDL_SystemCursor sdl_cursor(SystemCursorIcon icon) {
    switch (icon) {
        case SystemCursorIcon::Default: return SDL_SYSTEM_CURSOR_ARROW;
        case SystemCursorIcon::Pointer: return SDL_SYSTEM_CURSOR_HAND;
        case SystemCursorIcon::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
        case SystemCursorIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
        case SystemCursorIcon::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case SystemCursorIcon::Wait: return SDL_SYSTEM_CURSOR_WAIT;
        case SystemCursorIcon::Grab: return SDL_SYSTEM_CURSOR_HAND;
        case SystemCursorIcon::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
        case SystemCursorIcon::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

struct SdlWindowShell::Impl {
    std::map<ShellWindowId, OpenWindow> windows;
    ShellWindowId next_id = 1;
    detail::SdlUiPlatform ui;
    NativeWindowSystem window_system = NativeWindowSystem::Xlib;
    std::shared_ptr<MonitorList> monitor_list;
    // The SDL event the list's change becomes: the frame thread sees it among SDL's own.
    std::uint32_t monitors_changed_event = static_cast<std::uint32_t>(-1);
    std::vector<Monitor> known_monitors;
    bool monitors_reported = false;
    std::array<SDL_Cursor*, 9> cursors{};
    // The X server's times of button events where it is the window system, else SDL's stamps:
    // never the one for a press and the other for its release.
    detail::ButtonTimes button_times;
    bool x_button_times = false;

    ShellWindowId id_of_sdl(std::uint32_t sdl_id) const {
        for (const auto& [id, w] : windows)
            if (w.sdl_id == sdl_id) return id;
        return 0;
    }
    SDL_Window* get(ShellWindowId id) const {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second.window;
    }
    double scale_of(SDL_Window* w) const {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        SDL_GetWindowSizeInPixels(w, &dw, &dh);
        return ww > 0 && dw > 0 ? static_cast<double>(dw) / ww : 1.0;
    }
    glm::uvec2 drawable(SDL_Window* w) const {
        int dw = 0, dh = 0;
        SDL_GetWindowSizeInPixels(w, &dw, &dh);
        return {static_cast<unsigned>(std::max(dw, 0)), static_cast<unsigned>(std::max(dh, 0))};
    }

    // The program's monitor list where it has one: its ids are those every other part of the
    // program uses. SDL's displays otherwise.
    std::vector<Monitor> read_monitors() const {
        if (monitor_list) {
            if (std::vector<Monitor> listed = monitor_list->monitors(); !listed.empty()) return listed;
        }
        std::vector<Monitor> out;
        int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
            Monitor m;
            if (const char* name = SDL_GetDisplayName(i)) m.name = name;
            m.physical_position = {bounds.x, bounds.y};
            m.physical_size = {static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h)};
            SDL_DisplayMode mode{};
            if (SDL_GetCurrentDisplayMode(i, &mode) == 0 && mode.refresh_rate > 0)
                m.refresh_rate_millihertz = static_cast<std::uint32_t>(mode.refresh_rate) * 1000u;
            m.native_id = fallback_id(m.name.value_or(""), i);
            out.push_back(std::move(m));
        }
        return out;
    }

    void report_monitors(std::vector<ShellEvent>& out) {
        std::vector<Monitor> now = read_monitors();
        for (const Monitor& old : known_monitors) {
            bool still = std::any_of(now.begin(), now.end(),
                                     [&](const Monitor& m) { return m.native_id == old.native_id; });
            if (!still) out.push_back(shell_event::MonitorDisconnected{old.native_id});
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            auto it = std::find_if(known_monitors.begin(), known_monitors.end(),
                                   [&](const Monitor& m) { return m.native_id == now[i].native_id; });
            if (it == known_monitors.end() || !(*it == now[i]))
                out.push_back(shell_event::MonitorConnected{now[i], i == 0});
        }
        known_monitors = std::move(now);
        follow_moved_monitors();
    }

    // A borderless full-screen window stays on its monitor when the monitor moves or changes
    // its size: the bounds it keeps are the monitor's new ones.
    void follow_moved_monitors() {
        for (auto& [id, ow] : windows) {
            if (!ow.borderless_on) continue;
            // Named outside the lambda: clang before 16 cannot capture a structured binding.
            const auto& wanted = ow.borderless_on->native_id;
            auto it = std::find_if(known_monitors.begin(), known_monitors.end(),
                                   [&](const Monitor& m) { return m.native_id == wanted; });
            if (it == known_monitors.end() || (it->physical_position == ow.borderless_on->physical_position &&
                                               it->physical_size == ow.borderless_on->physical_size))
                continue;
            ow.borderless_on = *it;
            ow.corrections = 0;
        }
    }

    void place_on(SDL_Window* w, const Monitor& m, glm::uvec2 size) {
        int x = m.physical_position.x + (static_cast<int>(m.physical_size.x) - static_cast<int>(size.x)) / 2;
        int y = m.physical_position.y + (static_cast<int>(m.physical_size.y) - static_cast<int>(size.y)) / 2;
        SDL_SetWindowPosition(w, x, y);
    }

    void apply_mode(ShellWindowId id, const WindowMode& mode, const Monitor* monitor) {
        auto it = windows.find(id);
        if (it == windows.end()) return;
        OpenWindow& ow = it->second;
        SDL_Window* w = ow.window;
        ow.borderless_on.reset();
        ow.corrections = 0;
        if (mode.kind == WindowMode::Kind::Windowed) {
            SDL_SetWindowFullscreen(w, 0);
            SDL_SetWindowBordered(w, ow.decorations ? SDL_TRUE : SDL_FALSE);
            SDL_SetWindowSize(w, static_cast<int>(ow.windowed_size.x), static_cast<int>(ow.windowed_size.y));
            return;
        }
        // The monitor asked for, or the one the window is on.
        Monitor target;
        if (monitor) {
            target = *monitor;
        } else {
            int index = std::max(SDL_GetWindowDisplayIndex(w), 0);
            SDL_Rect b{};
            SDL_GetDisplayBounds(index, &b);
            target.physical_position = {b.x, b.y};
            target.physical_size = {static_cast<unsigned>(b.w), static_cast<unsigned>(b.h)};
        }
        if (mode.kind == WindowMode::Kind::Fullscreen) {
            SDL_SetWindowPosition(w, target.physical_position.x, target.physical_position.y);
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
            return;
        }
        // Borderless: no window-manager request involved, so it also works without one.
        SDL_SetWindowFullscreen(w, 0);
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowPosition(w, target.physical_position.x, target.physical_position.y);
        SDL_SetWindowSize(w, static_cast<int>(target.physical_size.x),
                          static_cast<int>(target.physical_size.y));
        SDL_SetWindowPosition(w, target.physical_position.x, target.physical_position.y);
        ow.borderless_on = target;
    }

    void keep_borderless_bounds() {
        for (auto& [id, ow] : windows) {
            if (!ow.borderless_on || ow.corrections >= 20) continue;
            const Monitor& m = *ow.borderless_on;
            int x = 0, y = 0, w = 0, h = 0;
            SDL_GetWindowPosition(ow.window, &x, &y);
            SDL_GetWindowSize(ow.window, &w, &h);
            if (x == m.physical_position.x && y == m.physical_position.y &&
                w == static_cast<int>(m.physical_size.x) && h == static_cast<int>(m.physical_size.y))
                continue;
            ++ow.corrections;
            SDL_SetWindowBordered(ow.window, SDL_FALSE);
            SDL_SetWindowSize(ow.window, static_cast<int>(m.physical_size.x),
                              static_cast<int>(m.physical_size.y));
            SDL_SetWindowPosition(ow.window, m.physical_position.x, m.physical_position.y);
        }
    }

    void translate(const SDL_Event& e, std::vector<ShellEvent>& out) {
        switch (e.type) {
            case SDL_DISPLAYEVENT: report_monitors(out); break;
            case SDL_WINDOWEVENT: {
                ShellWindowId id = id_of_sdl(e.window.windowID);
                if (id == 0) break;
                windows[id].window_event = true;
                SDL_Window* w = get(id);
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: out.push_back(shell_event::CloseRequested{id}); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        OpenWindow& ow = windows[id];
                        // The size to go back to from full screen is the last one the user chose.
                        if (!ow.borderless_on && !(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN))
                            ow.windowed_size = {static_cast<unsigned>(std::max(e.window.data1, 1)),
                                                static_cast<unsigned>(std::max(e.window.data2, 1))};
                        out.push_back(shell_event::Resized{id, drawable(w)});
                        break;
                    }
                    case SDL_WINDOWEVENT_MOVED:
                        out.push_back(shell_event::Moved{id, {e.window.data1, e.window.data2}});
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(shell_event::Focus{id, true}); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(shell_event::Focus{id, false}); break;
                    case SDL_WINDOWEVENT_LEAVE: out.push_back(shell_event::CursorLeft{id}); break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        out.push_back(shell_event::ScaleFactorChanged{id, scale_of(w)});
                        break;
                    default: break;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                out.push_back(shell_event::Key{id_of_sdl(e.key.windowID),
                                               key_from_sdl_scancode(e.key.keysym.scancode),
                                               e.type == SDL_KEYDOWN});
                break;
            case SDL_SYSWMEVENT: button_times.take(e.syswm); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                out.push_back(shell_event::Button{
                    id_of_sdl(e.button.windowID), mouse_key_from_sdl(e.button.button),
                    e.type == SDL_MOUSEBUTTONDOWN,
                    x_button_times ? button_times.of(e.button)
                                   : std::optional<Duration>(std::chrono::milliseconds(e.button.timestamp))});
                break;
            case SDL_MOUSEMOTION: {
                ShellWindowId id = id_of_sdl(e.motion.windowID);
                if (SDL_Window* w = get(id)) {
                    double s = scale_of(w);
                    out.push_back(shell_event::CursorMovedTo{id, {e.motion.x * s, e.motion.y * s}});
                }
                out.push_back(shell_event::Motion{
                    {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)}});
                break;
            }
            case SDL_MOUSEWHEEL: {
                float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                out.push_back(shell_event::Wheel{id_of_sdl(e.wheel.windowID),
                                                 MouseScrollUnit::Line,
                                                 {e.wheel.preciseX * dir, e.wheel.preciseY * dir}});
                break;
            }
            case SDL_MULTIGESTURE:
                if (e.mgesture.numFingers >= 2 && e.mgesture.dDist != 0.0f)
                    out.push_back(shell_event::Pinch{e.mgesture.dDist});
                break;
            default:
                if (e.type == monitors_changed_event) report_monitors(out);
                break;
        }
    }
};

SdlWindowShell::SdlWindowShell() : impl_(std::make_unique<Impl>()) {}

base::Result<std::shared_ptr<SdlWindowShell>, std::string> SdlWindowShell::create(
    std::shared_ptr<MonitorList> monitors) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Windows: window places and sizes in the desktop's pixels, as monitors and captures have them.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return base::make_unexpected(std::string("cannot start the window system: ") + SDL_GetError());
    // A renderer draws into the windows through their native handles: a window system without
    // any is no use.
    auto system = detail::sdl_window_system();
    if (!system) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return base::make_unexpected(system.error());
    }
    std::shared_ptr<SdlWindowShell> shell(new SdlWindowShell());
    shell->impl_->window_system = *system;
    shell->impl_->x_button_times = detail::ButtonTimes::enable();
    if (monitors) {
        Impl& impl = *shell->impl_;
        impl.monitor_list = std::move(monitors);
        impl.monitors_changed_event = SDL_RegisterEvents(1);
        if (impl.monitors_changed_event == static_cast<std::uint32_t>(-1)) {
            base::log::error(kTarget,
                             "no SDL event left for monitor changes: the monitors stay as they are at start");
        } else {
            // The list's thread only queues an event; the frame thread reads the list again.
            impl.monitor_list->on_change([type = impl.monitors_changed_event] {
                SDL_Event e{};
                e.type = type;
                SDL_PushEvent(&e);
            });
        }
    }
    return shell;
}

SdlWindowShell::~SdlWindowShell() {
    impl_->ui.show_in(nullptr);
    if (impl_->monitor_list) impl_->monitor_list->on_change({});
    for (auto& [id, w] : impl_->windows) SDL_DestroyWindow(w.window);
    for (SDL_Cursor* c : impl_->cursors)
        if (c) SDL_FreeCursor(c);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlWindowShell::attach_ui(UiContext ui) {
    impl_->ui.attach(std::move(ui));
}

glm::ivec2 SdlWindowShell::window_position(ShellWindowId id) const {
    glm::ivec2 p{0};
    if (SDL_Window* w = impl_->get(id)) SDL_GetWindowPosition(w, &p.x, &p.y);
    return p;
}
glm::uvec2 SdlWindowShell::window_size(ShellWindowId id) const {
    int x = 0, y = 0;
    if (SDL_Window* w = impl_->get(id)) SDL_GetWindowSize(w, &x, &y);
    return {static_cast<unsigned>(x), static_cast<unsigned>(y)};
}
glm::uvec2 SdlWindowShell::drawable_size(ShellWindowId id) const {
    SDL_Window* w = impl_->get(id);
    return w ? impl_->drawable(w) : glm::uvec2{0};
}
std::vector<Monitor> SdlWindowShell::monitors() const {
    return impl_->read_monitors();
}

void SdlWindowShell::poll(std::vector<ShellEvent>& out) {
    // Monitors at start; later on the list's or SDL's word that they changed.
    if (!impl_->monitors_reported) {
        impl_->monitors_reported = true;
        impl_->report_monitors(out);
    }
    // A mouse button's press or release gets a frame of its own, at the pointer's place when it
    // happened: in a slow frame a press, the drag after it and the release would otherwise reach
    // the UI together, seen at the last place with the button already up. The events after it
    // wait in SDL's queue for the next frame.
    SDL_PumpEvents();
    bool moved = false;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        const bool button = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
        if (button && moved) break;
        SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        impl_->ui.process(e);
        impl_->translate(e, out);
        if (button) break;
        moved = moved || e.type == SDL_MOUSEMOTION;
    }
    impl_->keep_borderless_bounds();
}

ShellWindowId SdlWindowShell::create_window(const Window& window, const Monitor* position_monitor,
                                            const Monitor* mode_monitor, ShellWindowState& state) {
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (window.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!window.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (!window.visible) flags |= SDL_WINDOW_HIDDEN;
    if (window.level == WindowLevel::AlwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    glm::uvec2 size{window.resolution.physical_width, window.resolution.physical_height};
    int x = static_cast<int>(SDL_WINDOWPOS_UNDEFINED), y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    if (window.position.kind == WindowPosition::Kind::At) {
        x = window.position.at.x;
        y = window.position.at.y;
    } else if (window.position.kind == WindowPosition::Kind::Centered) {
        if (position_monitor) {
            x = position_monitor->physical_position.x +
                (static_cast<int>(position_monitor->physical_size.x) - static_cast<int>(size.x)) / 2;
            y = position_monitor->physical_position.y +
                (static_cast<int>(position_monitor->physical_size.y) - static_cast<int>(size.y)) / 2;
        } else {
            x = y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
        }
    }
    if (mode_monitor && window.mode.kind != WindowMode::Kind::Windowed) {
        x = mode_monitor->physical_position.x;
        y = mode_monitor->physical_position.y;
    }
    SDL_Window* w = SDL_CreateWindow(window.title.c_str(), x, y, static_cast<int>(size.x),
                                     static_cast<int>(size.y), flags);
    if (!w) {
        base::log::error(kTarget, "cannot open the window '{}': {}", window.title, SDL_GetError());
        return 0;
    }
    ShellWindowId id = impl_->next_id++;
    impl_->windows[id] = OpenWindow{w, SDL_GetWindowID(w), size, window.decorations, std::nullopt, 0, false};
    if (window.mode.kind != WindowMode::Kind::Windowed) impl_->apply_mode(id, window.mode, mode_monitor);
    state.physical_size = impl_->drawable(w);
    state.scale_factor = impl_->scale_of(w);
    return id;
}

void SdlWindowShell::destroy_window(ShellWindowId id) {
    auto it = impl_->windows.find(id);
    if (it == impl_->windows.end()) return;
    if (impl_->ui.window() == it->second.window) impl_->ui.show_in(nullptr);
    SDL_DestroyWindow(it->second.window);
    impl_->windows.erase(it);
}
void SdlWindowShell::set_title(ShellWindowId id, const std::string& title) {
    if (SDL_Window* w = impl_->get(id)) SDL_SetWindowTitle(w, title.c_str());
}
void SdlWindowShell::set_position(ShellWindowId id, const WindowPosition& position, const Monitor* monitor) {
    SDL_Window* w = impl_->get(id);
    if (!w) return;
    if (position.kind == WindowPosition::Kind::At) {
        SDL_SetWindowPosition(w, position.at.x, position.at.y);
    } else if (position.kind == WindowPosition::Kind::Centered) {
        if (monitor)
            impl_->place_on(w, *monitor, window_size(id));
        else
            SDL_SetWindowPosition(w, static_cast<int>(SDL_WINDOWPOS_CENTERED),
                                  static_cast<int>(SDL_WINDOWPOS_CENTERED));
    }
}
void SdlWindowShell::set_resizable(ShellWindowId id, bool resizable) {
    if (SDL_Window* w = impl_->get(id)) SDL_SetWindowResizable(w, resizable ? SDL_TRUE : SDL_FALSE);
}
void SdlWindowShell::set_decorations(ShellWindowId id, bool decorations) {
    auto it = impl_->windows.find(id);
    if (it == impl_->windows.end()) return;
    it->second.decorations = decorations;
    SDL_SetWindowBordered(it->second.window, decorations ? SDL_TRUE : SDL_FALSE);
}
void SdlWindowShell::set_visible(ShellWindowId id, bool visible) {
    if (SDL_Window* w = impl_->get(id)) visible ? SDL_ShowWindow(w) : SDL_HideWindow(w);
}
void SdlWindowShell::set_level(ShellWindowId id, WindowLevel level) {
    if (SDL_Window* w = impl_->get(id))
        SDL_SetWindowAlwaysOnTop(w, level == WindowLevel::AlwaysOnTop ? SDL_TRUE : SDL_FALSE);
}
void SdlWindowShell::set_mode(ShellWindowId id, const WindowMode& mode, const Monitor* monitor) {
    impl_->apply_mode(id, mode, monitor);
}
void SdlWindowShell::set_physical_size(ShellWindowId id, glm::uvec2 size) {
    auto it = impl_->windows.find(id);
    if (it == impl_->windows.end()) return;
    double s = impl_->scale_of(it->second.window);
    int w = static_cast<int>(std::lround(size.x / s)), h = static_cast<int>(std::lround(size.y / s));
    it->second.windowed_size = {static_cast<unsigned>(w), static_cast<unsigned>(h)};
    SDL_SetWindowSize(it->second.window, w, h);
}
void SdlWindowShell::set_cursor_position(ShellWindowId id, glm::dvec2 physical) {
    SDL_Window* w = impl_->get(id);
    if (!w) return;
    double s = impl_->scale_of(w);
    SDL_WarpMouseInWindow(w, static_cast<int>(std::lround(physical.x / s)),
                          static_cast<int>(std::lround(physical.y / s)));
}
void SdlWindowShell::focus(ShellWindowId id) {
    if (SDL_Window* w = impl_->get(id)) {
        SDL_RaiseWindow(w);
        SDL_SetWindowInputFocus(w);
    }
}
void SdlWindowShell::set_cursor_icon(ShellWindowId id, SystemCursorIcon icon) {
    if (!impl_->get(id)) return;
    auto index = static_cast<std::size_t>(icon);
    SDL_Cursor*& cursor = impl_->cursors[index];
    if (!cursor) cursor = SDL_CreateSystemCursor(sdl_cursor(icon));
    if (cursor) SDL_SetCursor(cursor);
}

// ---- what a renderer draws into

NativeWindowSystem SdlWindowShell::window_system() const {
    return impl_->window_system;
}

// The UI takes its input from the window drawn into.
base::Result<NativeWindowHandle, std::string> SdlWindowShell::draw_into(ShellWindowId id) {
    SDL_Window* w = impl_->get(id);
    if (!w) return base::make_unexpected(std::string("the window is gone"));
    auto handle = detail::sdl_native_window(w);
    if (handle) impl_->ui.show_in(w);
    return handle;
}

bool SdlWindowShell::take_window_event(ShellWindowId id) {
    auto it = impl_->windows.find(id);
    return it != impl_->windows.end() && std::exchange(it->second.window_event, false);
}

}  // namespace engine
