#include "common_qov/display_positions.hpp"

#include <gtest/gtest.h>

#include "base/out.hpp"
#include "common_qov/scripted_monitor_system.hpp"
#include "records/rendering_window.hpp"

using namespace common_qov;
using namespace records;
using Call = ScriptedMonitorSystem::SettingsCall;

namespace {

constexpr std::uint32_t kStoreFlags = 0x10000009;

ScriptedMonitorSystem two_displays() {
    ScriptedMonitorSystem system;
    system.devices = {{"\\\\.\\DISPLAY1", "Adapter One", kDisplayDeviceAttachedToDesktop},
                      {"\\\\.\\DISPLAY2", "Adapter Two", 0},
                      {"\\\\.\\DISPLAY3", "Adapter Three", kDisplayDeviceAttachedToDesktop | 0x4}};
    system.settings["\\\\.\\DISPLAY1"] = DisplayMode{0, 0, 0x80000, {}};
    system.settings["\\\\.\\DISPLAY3"] = DisplayMode{1920, 0, 0x80000, {}};
    return system;
}

}  // namespace

TEST(DisplayFinder, TextFormEscapesQuotesAndBackslashes) {
    EXPECT_EQ((DisplayFinder{7, "\\\\.\\DISPLAY1 \"x\""}.text()),
              R"(DisplayFinder { id: 7, name: "\\\\.\\DISPLAY1 \"x\"" })");
    DisplayPositionRequest request{{DisplayFinder{1, "A"}, {-1920, 5}}};
    EXPECT_EQ(request_text(request), R"({DisplayFinder { id: 1, name: "A" }: (-1920, 5)})");
    EXPECT_EQ(request_text({}), "{}");
}

TEST(ApplyDisplayPositions, EmptyRequestListsDevicesAndApplies) {
    auto system = two_displays();
    base::out::CaptureLines out;
    EXPECT_TRUE(apply_display_positions({}, system));
    EXPECT_EQ(out.lines(), (std::vector<std::string>{
                               "0: \\\\.\\DISPLAY1 - Adapter One",
                               "2: \\\\.\\DISPLAY3 - Adapter Three",
                               "Found 2 active display devices",
                               "Requested display positions: {}",
                               "Device Name: '\\\\.\\DISPLAY1'",
                               "Device Name: '\\\\.\\DISPLAY3'",
                               "Successfully applied all display position changes",
                           }));
    EXPECT_EQ(system.calls, (std::vector<Call>{{"", 0, 0, 0, 0x40000000}}));
}

TEST(ApplyDisplayPositions, StagesEachMatchByNameThenAppliesOnce) {
    auto system = two_displays();
    // Same name, two ids: both entries match the one device. A detached device never matches.
    DisplayPositionRequest request{{DisplayFinder{10, "\\\\.\\DISPLAY3"}, {-1920, 0}},
                                   {DisplayFinder{11, "\\\\.\\DISPLAY3"}, {-1920, 100}},
                                   {DisplayFinder{12, "\\\\.\\DISPLAY2"}, {5, 5}}};
    base::out::CaptureLines out;
    EXPECT_TRUE(apply_display_positions(request, system));
    ASSERT_EQ(system.calls.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(system.calls[i].device, "\\\\.\\DISPLAY3");
        EXPECT_EQ(system.calls[i].flags, kStoreFlags);
        EXPECT_EQ(system.calls[i].fields, 0x80000u | kDmPosition);
    }
    EXPECT_EQ(system.calls[2], (Call{"", 0, 0, 0, 0x40000000}));
    EXPECT_TRUE(out.contains("Successfully set position for display \\\\.\\DISPLAY3 to (-1920, 0)"));
    EXPECT_TRUE(out.contains("Successfully set position for display \\\\.\\DISPLAY3 to (-1920, 100)"));
}

TEST(ApplyDisplayPositions, OneRefusalSkipsTheFinalApplyButEveryDisplayIsTried) {
    auto system = two_displays();
    system.change_results["\\\\.\\DISPLAY1"] = -2;
    DisplayPositionRequest request{{DisplayFinder{1, "\\\\.\\DISPLAY1"}, {0, 0}},
                                   {DisplayFinder{3, "\\\\.\\DISPLAY3"}, {1920, 0}}};
    base::out::CaptureLines out;
    EXPECT_FALSE(apply_display_positions(request, system));
    EXPECT_TRUE(out.contains("Failed to set position for display \\\\.\\DISPLAY1: DISP_CHANGE(-2)"));
    EXPECT_TRUE(out.contains("Successfully set position for display \\\\.\\DISPLAY3 to (1920, 0)"));
    EXPECT_EQ(system.calls.size(), 2u);  // no apply
}

TEST(ApplyDisplayPositions, UnreadableSettingsAndARefusedApplyFail) {
    auto system = two_displays();
    system.settings.erase("\\\\.\\DISPLAY1");
    base::out::CaptureLines out;
    EXPECT_FALSE(apply_display_positions({{DisplayFinder{1, "\\\\.\\DISPLAY1"}, {0, 0}}}, system));
    EXPECT_TRUE(out.contains("Failed to get current settings for display \\\\.\\DISPLAY1"));

    auto refusing = two_displays();
    refusing.apply_result = -1;
    EXPECT_FALSE(apply_display_positions({}, refusing));
    EXPECT_TRUE(out.contains("Failed to apply display changes: DISP_CHANGE(-1)"));
}

#include "common_qov/common_monitor_handler.hpp"

TEST(MonitorHandler, ListsMonitorsAsDisplaysCapturedAt1080p60) {
    ScriptedMonitorSystem system;
    system.monitor_list = {
        MonitorInfo{65537, "\\\\.\\DISPLAY1", "DELL U2720Q", 0, 0, 3840, 2160, 90, 1.5f, 59.94f, true},
        MonitorInfo{65539, "\\\\.\\DISPLAY2", std::nullopt, 3840, 0, 1920, 1080, 0, 1.0f, 60.0f, false}};
    auto monitors = all_monitors(system);
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].friendly_name, "DELL U2720Q");
    EXPECT_EQ(monitors[0].window_type, RenderingWindowType::display(90.0f, 59.94f, true));
    EXPECT_EQ(monitors[0].scale_factor, 1.5);
    EXPECT_EQ(monitors[1].friendly_name, "Unknown Display 65539");
    EXPECT_EQ(monitors[1].properties, (RenderingWindowProperties{true, Resolution::R1080p, Fps::F60}));

    EXPECT_EQ(monitor_at_index(1, system), monitors[1]);
    EXPECT_FALSE(monitor_at_index(2, system));
    EXPECT_TRUE(is_monitor_at_point(monitors[1], 3840, 10, system));
    EXPECT_FALSE(is_monitor_at_point(monitors[0], 3840, 10, system));
    EXPECT_FALSE(is_monitor_at_point(monitors[1], 3840, 1080, system));  // below every monitor

    system.enumeration_fails = true;
    EXPECT_TRUE(all_monitors(system).empty());
    EXPECT_FALSE(monitor_at_index(0, system));
    EXPECT_EQ(display_finder_from_rendering_window(monitors[0]), (DisplayFinder{65537, "\\\\.\\DISPLAY1"}));
}
