#pragma once
// A monitor system for tests: scripted monitors and devices, scripted results, and a log of
// every settings call with its flags.
#include <map>
#include <string>
#include <vector>

#include "common_qov/monitor_system.hpp"

namespace common_qov {

class ScriptedMonitorSystem final : public MonitorSystem {
  public:
    struct SettingsCall {
        std::string device;  // empty for the final apply
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t fields = 0;
        std::uint32_t flags = 0;
        bool operator==(const SettingsCall&) const = default;
    };

    bool enumeration_fails = false;
    std::vector<MonitorInfo> monitor_list;
    std::vector<DisplayDevice> devices;
    std::map<std::string, DisplayMode> settings;         // a device missing here cannot be read
    std::map<std::string, std::int32_t> change_results;  // default success
    std::int32_t apply_result = kDispChangeSuccessful;
    std::vector<SettingsCall> calls;

    std::optional<std::vector<MonitorInfo>> monitors() override {
        if (enumeration_fails) return std::nullopt;
        return monitor_list;
    }
    std::optional<MonitorInfo> monitor_at_point(std::int32_t x, std::int32_t y) override {
        return monitor_containing(monitor_list, x, y);
    }
    std::optional<DisplayDevice> display_device(std::uint32_t index) override {
        if (index >= devices.size()) return std::nullopt;
        return devices[index];
    }
    std::optional<DisplayMode> current_settings(const std::string& device_name) override {
        auto found = settings.find(device_name);
        if (found == settings.end()) return std::nullopt;
        return found->second;
    }
    std::int32_t change_settings(const std::string& device_name, const DisplayMode& mode,
                                 std::uint32_t flags) override {
        calls.push_back({device_name, mode.x, mode.y, mode.fields, flags});
        auto found = change_results.find(device_name);
        return found == change_results.end() ? kDispChangeSuccessful : found->second;
    }
    std::int32_t apply_stored_settings(std::uint32_t flags) override {
        calls.push_back({"", 0, 0, 0, flags});
        return apply_result;
    }
};

}  // namespace common_qov
