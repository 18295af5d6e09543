#pragma once
// The monitor list's reading of RandR, shared by the list and its change watch.
#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "common_qov/monitor_system.hpp"

namespace common_qov::x11 {

// Probe: the server asks every output again (slow on some hardware: never on a frame's path).
// Current: the configuration the server holds; outputs it has not probed since they were
// switched on are probed once.
enum class ResourcesQuery { Probe, Current };

// Every monitor in the monitor list's order; none when RandR gives no screen resources.
std::optional<std::vector<MonitorInfo>> read_monitors(Display* display, ResourcesQuery query);

}  // namespace common_qov::x11
