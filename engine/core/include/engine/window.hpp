#pragma once
// Windows and monitors as entities. The components are plain data; a window shell (SDL on the
// desktop, a scripted one in tests) is behind the `WindowShell` seam. Each frame the shell's
// events are read in First (monitors appear and go, input, close requests), and in PostUpdate
// the windows are brought in line with their components: created at the first sync after
// spawn, changed where a field differs from what the shell last had, closed when despawned.
#include "engine/app.hpp"
#include "engine/input.hpp"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace engine {

struct MonitorSelection {
    enum class Kind : std::uint8_t { Current, Primary, Index, Entity };
    Kind kind = Kind::Current;
    std::size_t index = 0;
    engine::Entity entity;

    static MonitorSelection current() { return {}; }
    static MonitorSelection primary() { return {Kind::Primary, 0, {}}; }
    static MonitorSelection at_index(std::size_t i) { return {Kind::Index, i, {}}; }
    static MonitorSelection of(engine::Entity e) { return {Kind::Entity, 0, e}; }
    bool operator==(const MonitorSelection&) const = default;
};

struct WindowPosition {
    enum class Kind : std::uint8_t { Automatic, Centered, At };
    Kind kind = Kind::Automatic;
    MonitorSelection monitor;  // for Centered
    glm::ivec2 at{0};          // physical pixels, for At

    static WindowPosition automatic() { return {}; }
    static WindowPosition centered(MonitorSelection m) { return {Kind::Centered, m, {}}; }
    static WindowPosition at_physical(glm::ivec2 p) { return {Kind::At, {}, p}; }
    bool operator==(const WindowPosition&) const = default;
};

enum class WindowLevel : std::uint8_t { AlwaysOnBottom, Normal, AlwaysOnTop };

struct WindowMode {
    enum class Kind : std::uint8_t { Windowed, BorderlessFullscreen, Fullscreen };
    Kind kind = Kind::Windowed;
    MonitorSelection monitor;

    static WindowMode windowed() { return {}; }
    static WindowMode borderless_fullscreen(MonitorSelection m) { return {Kind::BorderlessFullscreen, m}; }
    static WindowMode fullscreen(MonitorSelection m) { return {Kind::Fullscreen, m}; }
    bool operator==(const WindowMode&) const = default;
};

struct WindowResolution {
    std::uint32_t physical_width = 1280;
    std::uint32_t physical_height = 720;
    double scale_factor = 1.0;  // from the OS
    std::optional<double> scale_factor_override;

    double effective_scale() const { return scale_factor_override.value_or(scale_factor); }
    float width() const { return static_cast<float>(physical_width / effective_scale()); }
    float height() const { return static_cast<float>(physical_height / effective_scale()); }
    void set_physical(std::uint32_t w, std::uint32_t h) {
        physical_width = w;
        physical_height = h;
    }
    bool operator==(const WindowResolution&) const = default;
};

struct Window {
    std::string title = "App";
    WindowPosition position;
    bool resizable = true;
    bool decorations = true;
    bool visible = true;
    WindowLevel level = WindowLevel::Normal;
    WindowMode mode;
    WindowResolution resolution;
    // Inside the window, in physical pixels; nothing while the cursor is outside. Setting it
    // moves the pointer.
    std::optional<glm::dvec2> cursor_position;
    // Setting it to true raises and focuses the window.
    bool focused = true;

    float width() const { return resolution.width(); }
    float height() const { return resolution.height(); }
    bool operator==(const Window&) const = default;
};

struct PrimaryWindow {};

struct Monitor {
    std::optional<std::string> name;
    glm::ivec2 physical_position{0};
    glm::uvec2 physical_size{0};
    double scale_factor = 1.0;
    std::optional<std::uint32_t> refresh_rate_millihertz;
    // The OS's id of the monitor (HMONITOR on Windows, the RandR output on X11).
    std::uint32_t native_id = 0;
    bool operator==(const Monitor&) const = default;
};
struct PrimaryMonitor {};

enum class SystemCursorIcon : std::uint8_t {
    Default,
    Pointer,
    Move,
    Text,
    Crosshair,
    Wait,
    Grab,
    Grabbing,
    NotAllowed
};
std::string_view css_name(SystemCursorIcon icon);  // "pointer" is the hand

struct CursorIcon {
    SystemCursorIcon icon = SystemCursorIcon::Default;
    bool operator==(const CursorIcon&) const = default;
};

// Messages.
struct WindowCloseRequested {
    Entity window;
};
struct WindowClosed {
    Entity window;
};
struct WindowCreated {
    Entity window;
};
struct WindowResized {
    Entity window;
    float width = 0;  // logical
    float height = 0;
};
struct WindowFocused {
    Entity window;
    bool focused = false;
};
struct CursorMoved {
    Entity window;
    glm::vec2 position{0.0f};  // physical
};

// ---- the shell seam

using ShellWindowId = std::uint64_t;

namespace shell_event {
struct MonitorConnected {
    Monitor monitor;
    bool primary = false;
};
struct MonitorDisconnected {
    std::uint32_t native_id = 0;
};
struct CloseRequested {
    ShellWindowId window = 0;
};
struct Resized {
    ShellWindowId window = 0;
    glm::uvec2 physical{0};
};
struct ScaleFactorChanged {
    ShellWindowId window = 0;
    double scale = 1.0;
};
struct Moved {
    ShellWindowId window = 0;
    glm::ivec2 physical{0};
};
struct Focus {
    ShellWindowId window = 0;
    bool focused = false;
};
struct CursorMovedTo {
    ShellWindowId window = 0;
    glm::dvec2 physical{0.0};
};
struct CursorLeft {
    ShellWindowId window = 0;
};
struct Key {
    ShellWindowId window = 0;
    base::KeyId key;
    bool pressed = true;
};
struct Button {
    ShellWindowId window = 0;
    base::MouseKey button;
    bool pressed = true;
    std::optional<Duration> at = std::nullopt;  // on the window system's clock (see MouseButtonInput)
};
struct Motion {
    glm::vec2 delta{0.0f};
};
struct Wheel {
    ShellWindowId window = 0;
    MouseScrollUnit unit = MouseScrollUnit::Line;
    glm::vec2 delta{0.0f};
};
struct Pinch {
    float delta = 0.0f;
};
}  // namespace shell_event

using ShellEvent =
    std::variant<shell_event::MonitorConnected, shell_event::MonitorDisconnected, shell_event::CloseRequested,
                 shell_event::Resized, shell_event::ScaleFactorChanged, shell_event::Moved,
                 shell_event::Focus, shell_event::CursorMovedTo, shell_event::CursorLeft, shell_event::Key,
                 shell_event::Button, shell_event::Motion, shell_event::Wheel, shell_event::Pinch>;

// What the shell made of a window request.
struct ShellWindowState {
    glm::uvec2 physical_size{0};
    double scale_factor = 1.0;
};

// A window system. Monitor selections are resolved before they reach it: it gets the
// monitor records themselves (or nothing for "wherever").
class WindowShell {
  public:
    virtual ~WindowShell() = default;
    // Everything that happened since the last call; monitors present at start come first.
    virtual void poll(std::vector<ShellEvent>& out) = 0;
    virtual ShellWindowId create_window(const Window& window, const Monitor* position_monitor,
                                        const Monitor* mode_monitor, ShellWindowState& state) = 0;
    virtual void destroy_window(ShellWindowId id) = 0;
    virtual void set_title(ShellWindowId id, const std::string& title) = 0;
    virtual void set_position(ShellWindowId id, const WindowPosition& position, const Monitor* monitor) = 0;
    virtual void set_resizable(ShellWindowId id, bool resizable) = 0;
    virtual void set_decorations(ShellWindowId id, bool decorations) = 0;
    virtual void set_visible(ShellWindowId id, bool visible) = 0;
    virtual void set_level(ShellWindowId id, WindowLevel level) = 0;
    virtual void set_mode(ShellWindowId id, const WindowMode& mode, const Monitor* monitor) = 0;
    virtual void set_physical_size(ShellWindowId id, glm::uvec2 size) = 0;
    virtual void set_cursor_position(ShellWindowId id, glm::dvec2 physical) = 0;
    virtual void focus(ShellWindowId id) = 0;
    virtual void set_cursor_icon(ShellWindowId id, SystemCursorIcon icon) = 0;
};

// The scripted shell of the tests: monitors and input are pushed by the test, every call the
// engine makes is recorded as a line of text.
class HeadlessWindowShell final : public WindowShell {
  public:
    // Script.
    void connect_monitor(Monitor monitor, bool primary = false);
    void disconnect_monitor(std::uint32_t native_id);
    void push(ShellEvent event) { pending_.push_back(std::move(event)); }
    void press_key(base::KeyId key, ShellWindowId window = 0) { push(shell_event::Key{window, key, true}); }
    void release_key(base::KeyId key, ShellWindowId window = 0) {
        push(shell_event::Key{window, key, false});
    }
    void press_button(base::MouseKey b, ShellWindowId window = 0) {
        push(shell_event::Button{window, b, true});
    }
    void release_button(base::MouseKey b, ShellWindowId window = 0) {
        push(shell_event::Button{window, b, false});
    }
    void request_close(ShellWindowId window) { push(shell_event::CloseRequested{window}); }

    // Record.
    const std::vector<std::string>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    std::vector<ShellWindowId> open_windows() const;
    ShellWindowId last_window() const { return next_id_ - 1; }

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

  private:
    void record(std::string line) { calls_.push_back(std::move(line)); }
    std::vector<ShellEvent> pending_;
    std::vector<std::string> calls_;
    std::vector<ShellWindowId> open_;
    ShellWindowId next_id_ = 1;
};

// Engine side of the shell: which entity is which shell window and monitor.
struct WindowShellLink {
    std::shared_ptr<WindowShell> shell;
    struct Open {
        Entity entity;
        ShellWindowId id;
        Window applied;  // the window as the shell has it
        std::optional<CursorIcon> cursor;
    };
    std::vector<Open> windows;
    std::unordered_map<std::uint32_t, Entity> monitors;  // native id → entity

    Open* by_id(ShellWindowId id);
    Open* by_entity(Entity e);
};

enum class ExitCondition : std::uint8_t { OnAllClosed, OnPrimaryClosed, DontExit };

struct WindowPlugin {
    std::optional<Window> primary_window = Window{};
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    bool close_when_requested = true;
    std::shared_ptr<WindowShell> shell = std::make_shared<HeadlessWindowShell>();
    void build(App& app);
};

// Systems (registered by WindowPlugin).
void read_shell_events(World& world);
void sync_windows(World& world);
void close_when_requested(Commands commands, MessageReader<WindowCloseRequested> requests);

}  // namespace engine
