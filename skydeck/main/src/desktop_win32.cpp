#include "skydeck/main/startup.hpp"

#include "engine/monitor_list.hpp"

namespace skydeck {

namespace {

// The window shell's monitors are the platform's list, so a monitor entity carries the id that
// the screens, the glasses' monitor and the UI app use. Nothing tells of changes but the
// window system's own display events, on which the shell reads the list again.
class ListedMonitors final : public engine::MonitorList {
  public:
    std::vector<engine::Monitor> monitors() const override {
        return shell_monitors(common_qov::platform_monitor_system().monitors().value_or(
            std::vector<common_qov::MonitorInfo>{}));
    }
    void on_change(std::function<void()>) override {}
};

}  // namespace

DesktopMonitors desktop_monitors() {
    DesktopMonitors monitors = unwatched_desktop_monitors();
    monitors.list = std::make_shared<ListedMonitors>();
    return monitors;
}

}  // namespace skydeck
