#include "skydeck/main/startup.hpp"

#include "common_qov/x11_monitor_watch.hpp"
#include "engine/monitor_list.hpp"

namespace skydeck {

namespace {

// The window shell's monitors are the monitor list's, so a monitor entity carries the id that
// the screens, the glasses' monitor and the UI app use; RandR's events keep them current.
class WatchedMonitors final : public engine::MonitorList {
  public:
    explicit WatchedMonitors(std::shared_ptr<common_qov::x11::MonitorWatch> watch)
        : watch_(std::move(watch)) {}

    std::vector<engine::Monitor> monitors() const override { return shell_monitors(watch_->monitors()); }
    void on_change(std::function<void()> changed) override { watch_->on_change(std::move(changed)); }

  private:
    std::shared_ptr<common_qov::x11::MonitorWatch> watch_;
};

}  // namespace

DesktopMonitors desktop_monitors() {
    std::shared_ptr<common_qov::x11::MonitorWatch> watch = common_qov::x11::MonitorWatch::start();
    // Without an X display with RandR: the list the platform reads when asked.
    if (!watch) return unwatched_desktop_monitors();
    return {std::make_shared<WatchedMonitors>(watch),
            std::make_shared<common_qov::x11::WatchedMonitorSystem>(watch)};
}

}  // namespace skydeck
