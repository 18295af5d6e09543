#pragma once
// The desktop's monitors as the monitor list gives them, kept up to date by RandR's change
// events on a thread and a connection of its own: the monitors are read again when the server
// tells of a change (from the configuration it holds, without probing the outputs), never on a
// timer, so a reader such as the window shell's frame loop only takes a copy.
// The X server sends no event when a RandR 1.5 monitor is made or deleted with no change of
// outputs, CRTCs or screen size: such a monitor shows at the next change that comes with one.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common_qov/monitor_system.hpp"

namespace common_qov::x11 {

class MonitorWatch {
  public:
    // Reads the monitors and starts watching the display named by DISPLAY; null when there is
    // no display or it has no RandR.
    static std::unique_ptr<MonitorWatch> start();
    ~MonitorWatch();
    MonitorWatch(const MonitorWatch&) = delete;
    MonitorWatch& operator=(const MonitorWatch&) = delete;

    // The monitors as last read, in the monitor list's order.
    std::vector<MonitorInfo> monitors() const;
    // Reads the monitors now, on the caller's thread and a connection of its own, so a change
    // the caller made is in `monitors()` when this returns (its events may still be on the way,
    // and moving a RandR 1.5 monitor alone sends none).
    void refresh();
    // `changed` is called after each reading that changed the monitors, on the watch's thread
    // (or in `refresh`); an empty function stops the calls. Once this returns, the one given
    // before is not running.
    void on_change(std::function<void()> changed);

    struct Impl;

  private:
    explicit MonitorWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The monitor list as a watch keeps it, for readers that must not wait on the server (the
// renderer's frame thread): the monitors and the monitor at a point are the watch's copy; the
// display settings are the platform's, which read and change the configuration without probing.
// A change applied through it is in the copy once the call returns.
class WatchedMonitorSystem final : public MonitorSystem {
  public:
    explicit WatchedMonitorSystem(std::shared_ptr<MonitorWatch> watch) : watch_(std::move(watch)) {}

    std::optional<std::vector<MonitorInfo>> monitors() override { return watch_->monitors(); }
    std::optional<MonitorInfo> monitor_at_point(std::int32_t x, std::int32_t y) override {
        return monitor_containing(watch_->monitors(), x, y);
    }
    std::optional<DisplayDevice> display_device(std::uint32_t index) override {
        return platform_monitor_system().display_device(index);
    }
    std::optional<DisplayMode> current_settings(const std::string& device_name) override {
        return platform_monitor_system().current_settings(device_name);
    }
    std::int32_t change_settings(const std::string& device_name, const DisplayMode& mode,
                                 std::uint32_t flags) override {
        const std::int32_t result = platform_monitor_system().change_settings(device_name, mode, flags);
        if (!(flags & kCdsNoReset)) watch_->refresh();
        return result;
    }
    std::int32_t apply_stored_settings(std::uint32_t flags) override {
        const std::int32_t result = platform_monitor_system().apply_stored_settings(flags);
        watch_->refresh();
        return result;
    }

  private:
    std::shared_ptr<MonitorWatch> watch_;
};

}  // namespace common_qov::x11
