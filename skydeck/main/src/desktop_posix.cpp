#include "skydeck/main/startup.hpp"

#include <algorithm>
#include <cmath>

#include "common_qov/x11_monitor_watch.hpp"
#include "engine/monitor_list.hpp"

namespace skydeck {

namespace {

// The window shell's monitors are the monitor list's, so a monitor entity carries the id that
// the screens, the glasses' monitor and the UI app use; RandR's events keep them current.
class WatchedMonitors final : public engine::MonitorList {
public:
    explicit WatchedMonitors(std::shared_ptr<common_qov::x11::MonitorWatch> watch) : watch_(std::move(watch)) {}

    std::vector<engine::Monitor> monitors() const override {
        std::vector<common_qov::MonitorInfo> list = watch_->monitors();
        std::stable_partition(list.begin(), list.end(), [](const auto& info) { return info.primary; });
        std::vector<engine::Monitor> out;
        for (const auto& info : list) {
            engine::Monitor m;
            m.name = info.friendly_name ? *info.friendly_name : info.device_name;
            m.physical_position = {info.x, info.y};
            m.physical_size = {info.width, info.height};
            m.scale_factor = info.scale_factor > 0.0f ? info.scale_factor : 1.0;
            if (info.frequency > 0.0f)
                m.refresh_rate_millihertz = static_cast<std::uint32_t>(std::lround(info.frequency * 1000.0f));
            m.native_id = info.id;
            out.push_back(std::move(m));
        }
        return out;
    }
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
