#include "common_qov/common_monitor_handler.hpp"

#include <fmt/format.h>

namespace common_qov {

records::RenderingWindow monitor_from_display_info(const MonitorInfo& monitor) {
    records::RenderingWindow window;
    window.id = monitor.id;
    window.name = monitor.device_name;
    window.friendly_name = monitor.friendly_name.value_or(fmt::format("Unknown Display {}", monitor.id));
    window.x = monitor.x;
    window.y = monitor.y;
    window.width = monitor.width;
    window.height = monitor.height;
    window.scale_factor = static_cast<double>(monitor.scale_factor);
    window.window_type = records::RenderingWindowType::display(static_cast<float>(monitor.rotation),
                                                               monitor.frequency, monitor.primary);
    window.properties =
        records::RenderingWindowProperties{true, records::Resolution::R1080p, records::Fps::F60};
    return window;
}

std::vector<records::RenderingWindow> all_monitors(MonitorSystem& system) {
    std::vector<records::RenderingWindow> windows;
    if (auto monitors = system.monitors())
        for (const auto& monitor : *monitors) windows.push_back(monitor_from_display_info(monitor));
    return windows;
}

std::optional<records::RenderingWindow> monitor_at_index(std::uint32_t index, MonitorSystem& system) {
    auto monitors = system.monitors();
    if (!monitors || index >= monitors->size()) return std::nullopt;
    return monitor_from_display_info((*monitors)[index]);
}

bool is_monitor_at_point(const records::RenderingWindow& window, std::int32_t x, std::int32_t y,
                         MonitorSystem& system) {
    auto monitor = system.monitor_at_point(x, y);
    return monitor && monitor->id == window.id;
}

}  // namespace common_qov
