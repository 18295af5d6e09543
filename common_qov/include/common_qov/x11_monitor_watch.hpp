#pragma once
// The desktop's monitors as the monitor list gives them, kept up to date by RandR's change
// events on a thread and a connection of its own: the monitors are read again when the server
// tells of a change (from the configuration it holds, without probing the outputs), never on a
// timer, so a reader such as the window shell's frame loop only takes a copy.
// The X server sends no event when a RandR 1.5 monitor is made or deleted with no change of
// outputs, CRTCs or screen size: such a monitor shows at the next change that comes with one.
#include <functional>
#include <memory>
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
    // `changed` is called on the watch's thread after each reading that changed the monitors;
    // an empty function stops the calls. Once this returns, the one given before is not running.
    void on_change(std::function<void()> changed);

    struct Impl;

private:
    explicit MonitorWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace common_qov::x11
