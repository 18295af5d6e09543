// The Win32 monitor list and display settings against the system's own calls (Wine's one
// virtual monitor, \\.\DISPLAY1, in the test run).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/out.hpp"
#include "common_qov/display_positions.hpp"
#include "common_qov/monitor_system.hpp"

using namespace common_qov;

namespace {

// The display devices attached to the desktop, straight from EnumDisplayDevicesA.
std::vector<std::string> attached_devices() {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        DISPLAY_DEVICEA device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) return names;
        if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) names.emplace_back(device.DeviceName);
    }
}

std::string first_attached_device() {
    auto names = attached_devices();
    return names.empty() ? std::string() : names.front();
}

}  // namespace

TEST(Win32MonitorSystem, ListsTheMonitorsWithTheirDevicesAndBounds) {
    const std::string device = first_attached_device();
    ASSERT_FALSE(device.empty());
    auto& system = platform_monitor_system();
    auto monitors = system.monitors();
    ASSERT_TRUE(monitors);
    ASSERT_FALSE(monitors->empty());

    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(primary, &info));
    const MonitorInfo& first = monitors->front();
    EXPECT_EQ(first.id, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(primary)));
    EXPECT_EQ(first.device_name, info.szDevice);
    EXPECT_EQ(first.device_name, device);
    EXPECT_TRUE(first.primary);
    EXPECT_EQ(first.x, info.rcMonitor.left);
    EXPECT_EQ(first.y, info.rcMonitor.top);
    EXPECT_EQ(static_cast<LONG>(first.width), info.rcMonitor.right - info.rcMonitor.left);
    EXPECT_EQ(static_cast<LONG>(first.height), info.rcMonitor.bottom - info.rcMonitor.top);
    EXPECT_GT(first.width, 0u);
    EXPECT_EQ(first.rotation, 0u);
    EXPECT_GT(first.scale_factor, 0.0f);

    auto at_origin = system.monitor_at_point(first.x, first.y);
    ASSERT_TRUE(at_origin);
    EXPECT_EQ(*at_origin, first);
    EXPECT_FALSE(system.monitor_at_point(-1'000'000, -1'000'000));
}

TEST(Win32MonitorSystem, DisplayDevicesAndTheirCurrentSettings) {
    auto& system = platform_monitor_system();
    const std::string device = first_attached_device();
    std::uint32_t count = 0;
    bool found = false;
    while (auto d = system.display_device(count)) {
        if (d->name == device) {
            found = true;
            EXPECT_NE(d->state_flags & kDisplayDeviceAttachedToDesktop, 0u);
            EXPECT_FALSE(d->description.empty());
        }
        ++count;
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(system.display_device(count));

    auto mode = system.current_settings(device);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->native.size(), sizeof(DEVMODEW));
    EXPECT_NE(mode->fields & kDmPosition, 0u);
    auto monitor = system.monitor_at_point(mode->x, mode->y);
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->device_name, device);
    EXPECT_FALSE(system.current_settings("\\\\.\\DISPLAY99"));
    // A device that does not exist is refused with a failure code, and nothing is staged.
    EXPECT_LT(
        system.change_settings("\\\\.\\DISPLAY99", *mode, kCdsUpdateRegistry | kCdsGlobal | kCdsNoReset), 0);
}

TEST(Win32MonitorSystem, PositionsAreStagedThenAppliedThroughTheDisplaySettings) {
    auto& system = platform_monitor_system();
    const std::string device = first_attached_device();
    auto mode = system.current_settings(device);
    ASSERT_TRUE(mode);
    // The monitor where it already is: a change the system accepts on any desktop.
    DisplayPositionRequest request{{DisplayFinder{1, device}, {mode->x, mode->y}},
                                   {DisplayFinder{2, "\\\\.\\DISPLAY99"}, {5, 5}}};
    base::out::CaptureLines out;
    ASSERT_TRUE(apply_display_positions(request, system));
    EXPECT_TRUE(
        out.contains("Found " + std::to_string(attached_devices().size()) + " active display devices"));
    EXPECT_TRUE(out.contains("Successfully set position for display " + device + " to (" +
                             std::to_string(mode->x) + ", " + std::to_string(mode->y) + ")"));
    EXPECT_TRUE(out.contains("Successfully applied all display position changes"));
    auto after = system.current_settings(device);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, mode->x);
    EXPECT_EQ(after->y, mode->y);

    // Nothing matched: nothing staged, and the apply step still runs.
    base::out::CaptureLines none;
    EXPECT_TRUE(apply_display_positions(
        DisplayPositionRequest{{DisplayFinder{3, "\\\\.\\DISPLAY99"}, {0, 0}}}, system));
    EXPECT_FALSE(none.contains("Successfully set position"));
    EXPECT_TRUE(none.contains("Successfully applied all display position changes"));
}
