#include "common_qov/display_positions.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/out.hpp"

namespace common_qov {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string disp_change_text(std::int32_t code) {
    return fmt::format("DISP_CHANGE({})", code);
}

}  // namespace

std::string DisplayFinder::text() const {
    return fmt::format("DisplayFinder {{ id: {}, name: {} }}", id, quoted(name));
}

std::string request_text(const DisplayPositionRequest& request) {
    std::string out = "{";
    bool first = true;
    for (const auto& [finder, position] : request) {
        if (!first) out += ", ";
        first = false;
        out += fmt::format("{}: ({}, {})", finder.text(), position.first, position.second);
    }
    out += "}";
    return out;
}

bool apply_display_positions(const DisplayPositionRequest& request, MonitorSystem& system) {
    std::vector<DisplayDevice> attached;
    for (std::uint32_t index = 0;; ++index) {
        auto device = system.display_device(index);
        if (!device) break;
        if (!(device->state_flags & kDisplayDeviceAttachedToDesktop)) continue;
        base::out::line("{}: {} - {}", index, device->name, device->description);
        attached.push_back(std::move(*device));
    }
    base::out::line("Found {} active display devices", attached.size());
    base::out::line("Requested display positions: {}", request_text(request));

    bool success = true;
    for (const auto& device : attached) {
        base::out::line("Device Name: '{}'", device.name);
        if (device.name.empty()) continue;
        for (const auto& [finder, position] : request) {
            if (finder.name != device.name) continue;
            auto mode = system.current_settings(device.name);
            if (!mode) {
                base::out::line("Failed to get current settings for display {}", finder.name);
                success = false;
                continue;
            }
            mode->x = position.first;
            mode->y = position.second;
            mode->fields |= kDmPosition;
            std::int32_t result =
                system.change_settings(device.name, *mode, kCdsUpdateRegistry | kCdsGlobal | kCdsNoReset);
            if (result >= 0) {
                base::out::line("Successfully set position for display {} to ({}, {})", finder.name,
                                position.first, position.second);
            } else {
                base::out::line("Failed to set position for display {}: {}", finder.name,
                                disp_change_text(result));
                success = false;
            }
        }
    }
    if (!success) return false;
    std::int32_t applied = system.apply_stored_settings(kCdsReset);
    if (applied >= 0) {
        base::out::line("Successfully applied all display position changes");
        return true;
    }
    base::out::line("Failed to apply display changes: {}", disp_change_text(applied));
    return false;
}

}  // namespace common_qov
