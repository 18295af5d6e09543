#pragma once
// The desktop's monitor list as the window shell takes it: the monitor list's monitors, read
// again when RandR tells of a change.
#include <memory>

#include "engine/monitor_list.hpp"

namespace skydeck {

// None when there is no X display with RandR (the shell then takes SDL's displays).
std::shared_ptr<engine::MonitorList> watched_monitors();

}  // namespace skydeck
