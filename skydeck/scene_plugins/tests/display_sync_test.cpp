#include "skydeck/scene_plugins/screens/display_sync.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/out.hpp"
#include "common_qov/scripted_monitor_system.hpp"

namespace skydeck::screens {
namespace {

using common_qov::ScriptedMonitorSystem;

struct Monitor {
    std::uint32_t id;
    std::int32_t x, y;
    std::uint32_t width = 1920, height = 1080;
};

std::string device_of(std::uint32_t id) {
    return fmt::format("\\\\.\\DISPLAY{}", id);
}

ScriptedMonitorSystem desktop(const std::vector<Monitor>& monitors) {
    ScriptedMonitorSystem system;
    for (const Monitor& m : monitors) {
        common_qov::MonitorInfo info;
        info.id = m.id;
        info.device_name = device_of(m.id);
        info.x = m.x;
        info.y = m.y;
        info.width = m.width;
        info.height = m.height;
        system.monitor_list.push_back(info);
        system.devices.push_back({info.device_name, "Dummy", common_qov::kDisplayDeviceAttachedToDesktop});
        system.settings[info.device_name] = common_qov::DisplayMode{m.x, m.y, 0, {}};
    }
    return system;
}

// Monitor id to the position that was stored for it.
std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> stored(const ScriptedMonitorSystem& system) {
    std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& call : system.calls)
        for (const auto& m : system.monitor_list)
            if (call.device == m.device_name) out[m.id] = {call.x, call.y};
    return out;
}

using Positions = std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>>;

struct SyncCase {
    const char* name;
    std::vector<Monitor> monitors;
    std::vector<ScreenPosition> screens;
    Positions expected;
};

// Printed as its name: the test's name is then the same in every run.
void PrintTo(const SyncCase& c, std::ostream* out) {
    *out << c.name;
}

class SyncTest : public testing::TestWithParam<SyncCase> {};

TEST_P(SyncTest, MovesTheShownMonitors) {
    const SyncCase& c = GetParam();
    ScriptedMonitorSystem system = desktop(c.monitors);
    base::out::CaptureLines lines;
    EXPECT_EQ(sync_display_positions(c.screens, system), std::optional<bool>(true));
    EXPECT_EQ(stored(system), c.expected);
    ASSERT_FALSE(system.calls.empty());
    EXPECT_EQ(system.calls.back().flags, common_qov::kCdsReset);  // applied together at the end
    EXPECT_TRUE(lines.contains("Display positions set result: true"));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SyncTest,
    testing::Values(SyncCase{"UnshownMonitorKeepsItsPlace",
                             {{1, 0, 0}, {2, 1920, 0}, {3, 0, 0}},
                             {{2, 6.2f, 0}, {3, 0, 0}},
                             {{1, {0, 0}}, {3, {1920, 0}}, {2, {3840, 0}}}},
                    SyncCase{"ShownOnlyStartAtTheOrigin",
                             {{1, 500, 300}, {2, 0, 0}},
                             {{1, 0, 0}, {2, 6.2f, 0}},
                             {{1, {0, 0}}, {2, {1920, 0}}}},
                    SyncCase{"OrderInTheRowIsByX",
                             {{1, 0, 0}, {2, 1920, 0}},
                             {{1, 6.2f, 0}, {2, 0, 0}},
                             {{2, {0, 0}}, {1, {1920, 0}}}},
                    SyncCase{"TwoRowsStackUpwards",
                             {{1, 0, 0}, {2, 1920, 0}, {3, 0, 1080}, {4, 1920, 1080}},
                             {{3, 0, -3.425f}, {4, 6.1f, -3.425f}, {1, 0, 0}, {2, 6.1f, 0}},
                             {{1, {0, -1080}}, {2, {1920, -1080}}, {3, {0, 0}}, {4, {1920, 0}}}},
                    SyncCase{"CloseHeightsShareARow",
                             {{1, 0, 0}, {2, 1920, 0}},
                             {{1, 0, 0}, {2, 6.2f, 0.09f}},
                             {{1, {0, 0}}, {2, {1920, 0}}}},
                    SyncCase{"TenthApartIsTwoRows",
                             {{1, 0, 0}, {2, 1920, 0}},
                             {{1, 0, 0}, {2, 6.2f, 0.1f}},
                             {{2, {0, -1080}}, {1, {0, 0}}}},
                    // The second row steps by the first row's widths; entries past its length stay put.
                    SyncCase{"ColumnsFollowTheFirstRow",
                             {{1, 0, 0, 2560, 1440}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                             {{1, 0, 0}, {2, 0, -4}, {3, 6.1f, -4}, {4, 12.2f, -4}},
                             {{1, {0, -1440}}, {2, {0, 0}}, {3, {2560, 0}}, {4, {2560, 0}}}},
                    SyncCase{"SameMonitorTwiceTheLaterWins",
                             {{1, 0, 0}, {2, 1920, 0}},
                             {{1, 0, 0}, {2, 6.2f, 0}, {1, 12.4f, 0}},
                             {{2, {1920, 0}}, {1, {3840, 0}}}}),
    [](const testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

TEST(Sync, ReportsTheSteps) {
    ScriptedMonitorSystem system = desktop({{1, 0, 0}, {2, 1920, 0}});
    base::out::CaptureLines lines;
    sync_display_positions(std::vector<ScreenPosition>{{2, 6.2f, 0}, {1, 0, 0}, {9, 3, 0}}, system);
    EXPECT_TRUE(lines.contains("Syncing display positions"));
    EXPECT_TRUE(lines.contains("Failed to find display for entity: 9"));
    EXPECT_TRUE(lines.contains("ArSpace positions: [(2, 6.2, 0.0), (1, 0.0, 0.0)]"));
    EXPECT_TRUE(lines.contains("Grouped into 1 rows: [[(1, 0.0, 0.0), (2, 6.2, 0.0)]]"));
    EXPECT_TRUE(lines.contains("Syncing display 2 from ArSpace (6.2, 0.0) to display position (1920, 0)"));
    EXPECT_TRUE(lines.contains("Display position: 1 -> 0, 0"));
}

TEST(Sync, FewerThanTwoConnectedScreensChangeNothing) {
    ScriptedMonitorSystem system = desktop({{1, 0, 0}, {2, 1920, 0}});
    base::out::CaptureLines lines;
    EXPECT_EQ(sync_display_positions(std::vector<ScreenPosition>{{1, 0, 0}, {7, 6.2f, 0}}, system),
              std::nullopt);
    EXPECT_TRUE(system.calls.empty());
    EXPECT_TRUE(lines.contains("Not enoughArSpace positions to sync"));
    EXPECT_FALSE(lines.contains("Setting display positions: {}"));
}

TEST(Sync, RefusedChangeIsReported) {
    ScriptedMonitorSystem system = desktop({{1, 0, 0}, {2, 1920, 0}});
    system.change_results[device_of(2)] = common_qov::kDispChangeBadMode;
    base::out::CaptureLines lines;
    EXPECT_EQ(sync_display_positions(std::vector<ScreenPosition>{{1, 0, 0}, {2, 6.2f, 0}}, system),
              std::optional<bool>(false));
    EXPECT_TRUE(lines.contains("Display positions set result: false"));
}

TEST(Sync, ScreenAtPositionThatIsNotANumberTakesNoPart) {
    ScriptedMonitorSystem system = desktop({{1, 0, 0}, {2, 1920, 0}, {3, 3840, 0}});
    base::out::CaptureLines lines;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sync_display_positions(std::vector<ScreenPosition>{{1, 0, 0}, {2, nan, 0}, {3, 6.2f, 0}}, system);
    // Monitor 2 is treated as not shown: it keeps its place and the shown ones go to its right.
    EXPECT_EQ(stored(system), (Positions{{2, {1920, 0}}, {1, {3840, 0}}, {3, {5760, 0}}}));
}

}  // namespace
}  // namespace skydeck::screens
