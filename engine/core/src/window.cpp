#include "engine/window.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

std::string_view css_name(SystemCursorIcon icon) {
    switch (icon) {
        case SystemCursorIcon::Default: return "default";
        case SystemCursorIcon::Pointer: return "pointer";
        case SystemCursorIcon::Move: return "move";
        case SystemCursorIcon::Text: return "text";
        case SystemCursorIcon::Crosshair: return "crosshair";
        case SystemCursorIcon::Wait: return "wait";
        case SystemCursorIcon::Grab: return "grab";
        case SystemCursorIcon::Grabbing: return "grabbing";
        case SystemCursorIcon::NotAllowed: return "not-allowed";
    }
    return "default";
}

namespace {

struct WindowExitPolicy {
    ExitCondition condition = ExitCondition::OnAllClosed;
};

struct OpenFlags {
    std::vector<Entity> primaries;  // windows that were primary when opened
};

std::string monitor_text(const Monitor* m) {
    if (!m) return "current";
    return fmt::format("monitor {}", m->native_id);
}

std::string position_text(const WindowPosition& p, const Monitor* m) {
    switch (p.kind) {
        case WindowPosition::Kind::Automatic: return "automatic";
        case WindowPosition::Kind::Centered: return fmt::format("centered({})", monitor_text(m));
        case WindowPosition::Kind::At: return fmt::format("at({},{})", p.at.x, p.at.y);
    }
    return "?";
}

std::string mode_text(const WindowMode& mode, const Monitor* m) {
    switch (mode.kind) {
        case WindowMode::Kind::Windowed: return "windowed";
        case WindowMode::Kind::BorderlessFullscreen:
            return fmt::format("borderless_fullscreen({})", monitor_text(m));
        case WindowMode::Kind::Fullscreen: return fmt::format("fullscreen({})", monitor_text(m));
    }
    return "?";
}

std::string_view level_text(WindowLevel level) {
    switch (level) {
        case WindowLevel::AlwaysOnBottom: return "always_on_bottom";
        case WindowLevel::Normal: return "normal";
        case WindowLevel::AlwaysOnTop: return "always_on_top";
    }
    return "?";
}

const Monitor* resolve(World& world, const MonitorSelection& sel) {
    switch (sel.kind) {
        case MonitorSelection::Kind::Current: return nullptr;
        case MonitorSelection::Kind::Entity: return world.get<Monitor>(sel.entity);
        case MonitorSelection::Kind::Primary:
            for (auto [e, m] : Query<Entity, const Monitor&, With<PrimaryMonitor>>(world))
                return world.get<Monitor>(e);
            return nullptr;
        case MonitorSelection::Kind::Index: {
            std::size_t i = 0;
            for (auto [e, m] : Query<Entity, const Monitor&>(world))
                if (i++ == sel.index) return world.get<Monitor>(e);
            return nullptr;
        }
    }
    return nullptr;
}

const Monitor* position_monitor(World& world, const Window& w) {
    return w.position.kind == WindowPosition::Kind::Centered ? resolve(world, w.position.monitor) : nullptr;
}
const Monitor* mode_monitor(World& world, const Window& w) {
    return w.mode.kind == WindowMode::Kind::Windowed ? nullptr : resolve(world, w.mode.monitor);
}

}  // namespace

WindowShellLink::Open* WindowShellLink::by_id(ShellWindowId id) {
    for (auto& w : windows)
        if (w.id == id) return &w;
    return nullptr;
}
WindowShellLink::Open* WindowShellLink::by_entity(Entity e) {
    for (auto& w : windows)
        if (w.entity == e) return &w;
    return nullptr;
}

void read_shell_events(World& world) {
    auto* link = world.get_resource<WindowShellLink>();
    if (!link || !link->shell) return;
    std::vector<ShellEvent> events;
    link->shell->poll(events);
    auto window_entity = [&](ShellWindowId id) {
        auto* open = link->by_id(id);
        return open ? open->entity : Entity::placeholder();
    };
    // Applies a change the shell reports to both the component and the shell's copy, so the
    // next sync does not send it back.
    auto update_window = [&](ShellWindowId id, auto&& change) {
        auto* open = link->by_id(id);
        if (!open) return Entity::placeholder();
        if (Window* w = world.get<Window>(open->entity)) change(*w);
        change(open->applied);
        return open->entity;
    };
    for (ShellEvent& event : events) {
        std::visit(
            [&](auto& ev) {
                using E = std::decay_t<decltype(ev)>;
                if constexpr (std::is_same_v<E, shell_event::MonitorConnected>) {
                    auto it = link->monitors.find(ev.monitor.native_id);
                    if (it != link->monitors.end() && world.is_alive(it->second)) {
                        world.insert(it->second, ev.monitor);
                    } else {
                        Entity e = world.spawn(ev.monitor);
                        if (ev.primary) world.insert(e, PrimaryMonitor{});
                        link->monitors[ev.monitor.native_id] = e;
                    }
                } else if constexpr (std::is_same_v<E, shell_event::MonitorDisconnected>) {
                    auto it = link->monitors.find(ev.native_id);
                    if (it != link->monitors.end()) {
                        world.despawn(it->second);
                        link->monitors.erase(it);
                    }
                } else if constexpr (std::is_same_v<E, shell_event::CloseRequested>) {
                    Entity e = window_entity(ev.window);
                    if (!e.is_placeholder()) world.write_message(WindowCloseRequested{e});
                } else if constexpr (std::is_same_v<E, shell_event::Resized>) {
                    Entity e = update_window(ev.window, [&](Window& w) {
                        w.resolution.set_physical(ev.physical.x, ev.physical.y);
                    });
                    if (const Window* w = world.get<Window>(e))
                        world.write_message(WindowResized{e, w->width(), w->height()});
                } else if constexpr (std::is_same_v<E, shell_event::ScaleFactorChanged>) {
                    update_window(ev.window, [&](Window& w) { w.resolution.scale_factor = ev.scale; });
                } else if constexpr (std::is_same_v<E, shell_event::Moved>) {
                    update_window(ev.window,
                                  [&](Window& w) { w.position = WindowPosition::at_physical(ev.physical); });
                } else if constexpr (std::is_same_v<E, shell_event::Focus>) {
                    Entity e = update_window(ev.window, [&](Window& w) { w.focused = ev.focused; });
                    if (!e.is_placeholder()) world.write_message(WindowFocused{e, ev.focused});
                    if (!ev.focused) world.write_message(KeyboardFocusLost{});
                } else if constexpr (std::is_same_v<E, shell_event::CursorMovedTo>) {
                    Entity e = update_window(ev.window, [&](Window& w) { w.cursor_position = ev.physical; });
                    world.write_message(CursorMoved{e, glm::vec2(ev.physical)});
                } else if constexpr (std::is_same_v<E, shell_event::CursorLeft>) {
                    update_window(ev.window, [&](Window& w) { w.cursor_position.reset(); });
                } else if constexpr (std::is_same_v<E, shell_event::Key>) {
                    world.write_message(
                        KeyboardInput{ev.key, ev.pressed ? ButtonState::Pressed : ButtonState::Released,
                                      window_entity(ev.window)});
                } else if constexpr (std::is_same_v<E, shell_event::Button>) {
                    world.write_message(
                        MouseButtonInput{ev.button, ev.pressed ? ButtonState::Pressed : ButtonState::Released,
                                         window_entity(ev.window), ev.at});
                } else if constexpr (std::is_same_v<E, shell_event::Motion>) {
                    world.write_message(MouseMotion{ev.delta});
                } else if constexpr (std::is_same_v<E, shell_event::Wheel>) {
                    world.write_message(
                        MouseWheel{ev.unit, ev.delta.x, ev.delta.y, window_entity(ev.window)});
                } else if constexpr (std::is_same_v<E, shell_event::Pinch>) {
                    world.write_message(PinchGesture{ev.delta});
                }
            },
            event);
    }
}

void sync_windows(World& world) {
    auto* link = world.get_resource<WindowShellLink>();
    if (!link || !link->shell) return;
    WindowShell& shell = *link->shell;
    auto& flags = world.init_resource<OpenFlags>();

    // Closed: despawned, or the Window component removed.
    bool closed_any = false, closed_primary = false;
    for (auto it = link->windows.begin(); it != link->windows.end();) {
        if (world.has<Window>(it->entity)) {
            ++it;
            continue;
        }
        shell.destroy_window(it->id);
        world.write_message(WindowClosed{it->entity});
        closed_any = true;
        if (std::erase(flags.primaries, it->entity) > 0) closed_primary = true;
        it = link->windows.erase(it);
    }

    std::vector<Entity> entities;
    for (Entity e : Query<Entity, With<Window>>(world)) entities.push_back(e);
    for (Entity e : entities) {
        Window& w = *world.get<Window>(e);
        const CursorIcon* icon = world.get<CursorIcon>(e);
        WindowShellLink::Open* open = link->by_entity(e);
        if (!open) {
            ShellWindowState state{{w.resolution.physical_width, w.resolution.physical_height},
                                   w.resolution.scale_factor};
            ShellWindowId id =
                shell.create_window(w, position_monitor(world, w), mode_monitor(world, w), state);
            w.resolution.set_physical(state.physical_size.x, state.physical_size.y);
            w.resolution.scale_factor = state.scale_factor;
            link->windows.push_back({e, id, w, std::nullopt});
            open = &link->windows.back();
            if (world.has<PrimaryWindow>(e)) flags.primaries.push_back(e);
            world.write_message(WindowCreated{e});
        } else {
            Window& a = open->applied;
            ShellWindowId id = open->id;
            if (w.title != a.title) shell.set_title(id, w.title);
            if (w.position != a.position) shell.set_position(id, w.position, position_monitor(world, w));
            if (w.resizable != a.resizable) shell.set_resizable(id, w.resizable);
            if (w.decorations != a.decorations) shell.set_decorations(id, w.decorations);
            if (w.visible != a.visible) shell.set_visible(id, w.visible);
            if (w.level != a.level) shell.set_level(id, w.level);
            if (w.mode != a.mode) shell.set_mode(id, w.mode, mode_monitor(world, w));
            if (w.resolution.physical_width != a.resolution.physical_width ||
                w.resolution.physical_height != a.resolution.physical_height)
                shell.set_physical_size(id, {w.resolution.physical_width, w.resolution.physical_height});
            if (w.cursor_position && w.cursor_position != a.cursor_position)
                shell.set_cursor_position(id, *w.cursor_position);
            if (w.focused && !a.focused) shell.focus(id);
            a = w;
        }
        if (icon && open->cursor != *icon) {
            shell.set_cursor_icon(open->id, icon->icon);
            open->cursor = *icon;
        }
    }

    ExitCondition condition = world.init_resource<WindowExitPolicy>().condition;
    if ((condition == ExitCondition::OnAllClosed && closed_any && link->windows.empty()) ||
        (condition == ExitCondition::OnPrimaryClosed && closed_primary))
        world.write_message(AppExit::success());
}

void close_when_requested(Commands commands, MessageReader<WindowCloseRequested> requests) {
    for (const WindowCloseRequested& r : requests.read()) commands.despawn(r.window);
}

void WindowPlugin::build(App& app) {
    app.insert_resource(WindowShellLink{shell, {}, {}})
        .insert_resource(WindowExitPolicy{exit_condition})
        .add_message<WindowCloseRequested>()
        .add_message<WindowClosed>()
        .add_message<WindowCreated>()
        .add_message<WindowResized>()
        .add_message<WindowFocused>()
        .add_message<CursorMoved>()
        .add_message<KeyboardInput>()
        .add_message<KeyboardFocusLost>()
        .add_message<MouseButtonInput>()
        .add_message<MouseMotion>()
        .add_message<MouseWheel>()
        .add_message<PinchGesture>();
    if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});
    app.add_systems(First, system(read_shell_events).named("read_shell_events"));
    if (close_when_requested)
        app.add_systems(PostUpdate, system(engine::close_when_requested).named("close_when_requested"));
    app.add_systems(PostUpdate, system(sync_windows).named("sync_windows"));
}

// ---- headless shell

void HeadlessWindowShell::connect_monitor(Monitor monitor, bool primary) {
    push(shell_event::MonitorConnected{std::move(monitor), primary});
}
void HeadlessWindowShell::disconnect_monitor(std::uint32_t native_id) {
    push(shell_event::MonitorDisconnected{native_id});
}

std::vector<ShellWindowId> HeadlessWindowShell::open_windows() const {
    return open_;
}

void HeadlessWindowShell::poll(std::vector<ShellEvent>& out) {
    for (auto& e : pending_) out.push_back(std::move(e));
    pending_.clear();
}

ShellWindowId HeadlessWindowShell::create_window(const Window& window, const Monitor* position_monitor,
                                                 const Monitor* mode_monitor, ShellWindowState& state) {
    ShellWindowId id = next_id_++;
    open_.push_back(id);
    if (mode_monitor && window.mode.kind != WindowMode::Kind::Windowed)
        state.physical_size = mode_monitor->physical_size;
    if (const Monitor* m = mode_monitor ? mode_monitor : position_monitor)
        state.scale_factor = m->scale_factor;
    record(fmt::format("create #{} title='{}' position={} resizable={} level={} mode={} size={}x{}", id,
                       window.title, position_text(window.position, position_monitor), window.resizable,
                       level_text(window.level), mode_text(window.mode, mode_monitor), state.physical_size.x,
                       state.physical_size.y));
    return id;
}
void HeadlessWindowShell::destroy_window(ShellWindowId id) {
    std::erase(open_, id);
    record(fmt::format("destroy #{}", id));
}
void HeadlessWindowShell::set_title(ShellWindowId id, const std::string& title) {
    record(fmt::format("title #{} '{}'", id, title));
}
void HeadlessWindowShell::set_position(ShellWindowId id, const WindowPosition& position,
                                       const Monitor* monitor) {
    record(fmt::format("position #{} {}", id, position_text(position, monitor)));
}
void HeadlessWindowShell::set_resizable(ShellWindowId id, bool resizable) {
    record(fmt::format("resizable #{} {}", id, resizable));
}
void HeadlessWindowShell::set_decorations(ShellWindowId id, bool decorations) {
    record(fmt::format("decorations #{} {}", id, decorations));
}
void HeadlessWindowShell::set_visible(ShellWindowId id, bool visible) {
    record(fmt::format("visible #{} {}", id, visible));
}
void HeadlessWindowShell::set_level(ShellWindowId id, WindowLevel level) {
    record(fmt::format("level #{} {}", id, level_text(level)));
}
void HeadlessWindowShell::set_mode(ShellWindowId id, const WindowMode& mode, const Monitor* monitor) {
    record(fmt::format("mode #{} {}", id, mode_text(mode, monitor)));
}
void HeadlessWindowShell::set_physical_size(ShellWindowId id, glm::uvec2 size) {
    record(fmt::format("size #{} {}x{}", id, size.x, size.y));
}
void HeadlessWindowShell::set_cursor_position(ShellWindowId id, glm::dvec2 p) {
    record(fmt::format("cursor_position #{} {},{}", id, p.x, p.y));
}
void HeadlessWindowShell::focus(ShellWindowId id) {
    record(fmt::format("focus #{}", id));
}
void HeadlessWindowShell::set_cursor_icon(ShellWindowId id, SystemCursorIcon icon) {
    record(fmt::format("cursor_icon #{} {}", id, css_name(icon)));
}

}  // namespace engine
