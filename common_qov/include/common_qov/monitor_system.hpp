#pragma once
// The desktop's monitors and display settings as the operating system gives them. One
// implementation per platform (Win32 display settings, X11 RandR) and a scripted one for tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace common_qov {

// A monitor as the enumeration reports it.
struct MonitorInfo {
    std::uint32_t id = 0;  // Windows: HMONITOR value; X11: RandR output id
    std::string device_name;
    std::optional<std::string> friendly_name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rotation = 0;  // degrees: 0, 90, 180, 270
    float scale_factor = 1.0f;
    float frequency = 0.0f;  // Hz
    bool primary = false;

    bool operator==(const MonitorInfo&) const = default;
};

// A display device of the display-settings enumeration.
struct DisplayDevice {
    std::string name;
    std::string description;
    std::uint32_t state_flags = 0;  // bit 0: attached to the desktop

    bool operator==(const DisplayDevice&) const = default;
};

// A display mode as read from the current settings; `native` keeps the platform's own record.
struct DisplayMode {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t fields = 0;
    std::vector<std::byte> native;
};

inline constexpr std::uint32_t kDisplayDeviceAttachedToDesktop = 0x1;
inline constexpr std::uint32_t kDmPosition = 0x20;
inline constexpr std::uint32_t kCdsUpdateRegistry = 0x1;
inline constexpr std::uint32_t kCdsGlobal = 0x8;
inline constexpr std::uint32_t kCdsNoReset = 0x10000000;
inline constexpr std::uint32_t kCdsReset = 0x40000000;
inline constexpr std::int32_t kDispChangeSuccessful = 0;
inline constexpr std::int32_t kDispChangeFailed = -1;
inline constexpr std::int32_t kDispChangeBadMode = -2;

class MonitorSystem {
  public:
    virtual ~MonitorSystem() = default;

    // Every monitor in enumeration order; none when the enumeration fails as a whole.
    virtual std::optional<std::vector<MonitorInfo>> monitors() = 0;
    // The monitor containing the desktop point, none outside every monitor.
    virtual std::optional<MonitorInfo> monitor_at_point(std::int32_t x, std::int32_t y) = 0;

    // Display-settings enumeration: the device at `index`, none past the last one.
    virtual std::optional<DisplayDevice> display_device(std::uint32_t index) = 0;
    virtual std::optional<DisplayMode> current_settings(const std::string& device_name) = 0;
    // Stores (with kCdsNoReset) or makes a change; the result follows DISP_CHANGE codes.
    virtual std::int32_t change_settings(const std::string& device_name, const DisplayMode& mode,
                                         std::uint32_t flags) = 0;
    // Applies every stored change at once.
    virtual std::int32_t apply_stored_settings(std::uint32_t flags) = 0;
};

// The platform's implementation (a process-wide instance).
MonitorSystem& platform_monitor_system();

// The first of `monitors` that contains the desktop point.
inline std::optional<MonitorInfo> monitor_containing(const std::vector<MonitorInfo>& monitors, std::int32_t x,
                                                     std::int32_t y) {
    for (const auto& m : monitors)
        if (x >= m.x && x < std::int64_t{m.x} + m.width && y >= m.y && y < std::int64_t{m.y} + m.height)
            return m;
    return std::nullopt;
}

}  // namespace common_qov
