#pragma once
// Moving monitors on the desktop: a request maps each display to the wanted top-left corner.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "common_qov/monitor_system.hpp"

namespace common_qov {

struct DisplayFinder {
    std::uint32_t id = 0;
    std::string name;  // the display device name; the only field matched against devices

    bool operator==(const DisplayFinder&) const = default;
    // "DisplayFinder { id: 1, name: \"\\\\.\\DISPLAY1\" }"
    std::string text() const;
};

struct DisplayFinderHash {
    std::size_t operator()(const DisplayFinder& finder) const noexcept {
        return std::hash<std::string>{}(finder.name) * 31u ^ std::hash<std::uint32_t>{}(finder.id);
    }
};

using DisplayPositionRequest =
    std::unordered_map<DisplayFinder, std::pair<std::int32_t, std::int32_t>, DisplayFinderHash>;

// "{DisplayFinder { … }: (x, y), …}" in the map's iteration order.
std::string request_text(const DisplayPositionRequest& request);

// Stores every matching display's new position, then applies them together; true only when every
// step succeeded (and when nothing matched). Prints its progress to standard output.
bool apply_display_positions(const DisplayPositionRequest& request, MonitorSystem& system);
inline bool apply_display_positions(const DisplayPositionRequest& request) {
    return apply_display_positions(request, platform_monitor_system());
}

}  // namespace common_qov
