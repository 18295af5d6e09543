#pragma once
// The desktop's monitors as rendering windows.
#include <cstdint>
#include <optional>
#include <vector>

#include "common_qov/display_positions.hpp"
#include "common_qov/monitor_system.hpp"
#include "records/rendering_window.hpp"

namespace common_qov {

// A monitor as a capturable source: a Display, captured at 1080p and 60 frames a second.
records::RenderingWindow monitor_from_display_info(const MonitorInfo& monitor);

// Every monitor in enumeration order; empty when the enumeration fails.
std::vector<records::RenderingWindow> all_monitors(MonitorSystem& system = platform_monitor_system());
std::optional<records::RenderingWindow> monitor_at_index(std::uint32_t index,
                                                         MonitorSystem& system = platform_monitor_system());
// True when the monitor containing the desktop point is the window's (only the id is compared).
bool is_monitor_at_point(const records::RenderingWindow& window, std::int32_t x, std::int32_t y,
                         MonitorSystem& system = platform_monitor_system());

inline DisplayFinder display_finder_from_rendering_window(const records::RenderingWindow& window) {
    return DisplayFinder{window.id, window.name};
}

}  // namespace common_qov
