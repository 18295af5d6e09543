#include <gtest/gtest.h>

#include "base/out.hpp"
#include "common_qov/display_positions.hpp"
#include "common_qov/monitor_system.hpp"
#include "testsupport/x_server.hpp"

using namespace common_qov;

TEST(X11MonitorSystem, ListsTheXvfbMonitor) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    auto& system = platform_monitor_system();
    auto monitors = system.monitors();
    ASSERT_TRUE(monitors);
    ASSERT_EQ(monitors->size(), 1u);
    const MonitorInfo& m = monitors->front();
    EXPECT_NE(m.id, 0u);
    EXPECT_EQ(m.width, 1920u);
    EXPECT_EQ(m.height, 1080u);
    EXPECT_EQ(m.rotation, 0u);
    EXPECT_EQ(system.monitor_at_point(100, 100)->id, m.id);
    EXPECT_FALSE(system.monitor_at_point(1920, 0));
}

TEST(X11MonitorSystem, MovesDummyOutputsTogether) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << server.error();
    ASSERT_EQ(server.run("xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 "
                         "--right-of DUMMY0"),
              0);
    auto& system = platform_monitor_system();
    auto before = system.monitors();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 2u);
    EXPECT_NEAR(before->at(0).frequency, 60.0f, 0.1f);
    EXPECT_EQ(before->at(1).x, 1920);

    // DUMMY1 to the left of DUMMY0: X has no negative coordinates, so the pair shifts right.
    DisplayPositionRequest request{{DisplayFinder{before->at(1).id, "DUMMY1"}, {-1920, 0}},
                                   {DisplayFinder{before->at(0).id, "DUMMY0"}, {0, 0}}};
    base::out::CaptureLines out;
    ASSERT_TRUE(apply_display_positions(request, system));
    auto after = system.monitors();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->at(0).device_name, "DUMMY0");
    EXPECT_EQ(after->at(0).x, 1920);
    EXPECT_EQ(after->at(1).x, 0);
    EXPECT_EQ(after->at(0).id, before->at(0).id);
}

#include "common_qov/common_monitor_handler.hpp"

TEST(X11MonitorHandler, ThreeDummyMonitorsWithTheirPositions) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << server.error();
    ASSERT_EQ(server.run("xrandr --addmode DUMMY1 1920x1080 && xrandr --addmode DUMMY2 1920x1080 && "
                         "xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0 && "
                         "xrandr --output DUMMY2 --mode 1920x1080 --pos 3940x0"),
              0);
    auto monitors = all_monitors();
    ASSERT_EQ(monitors.size(), 3u);
    const std::int32_t xs[] = {0, 1920, 3940};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(monitors[i].name, "DUMMY" + std::to_string(i));
        EXPECT_EQ(monitors[i].x, xs[i]);
        EXPECT_EQ(monitors[i].width, 1920u);
        EXPECT_EQ(monitor_at_index(static_cast<std::uint32_t>(i)), monitors[i]);
    }
    EXPECT_FALSE(monitor_at_index(3));
    EXPECT_TRUE(is_monitor_at_point(monitors[1], 1920, 500));
    EXPECT_FALSE(is_monitor_at_point(monitors[1], 3900, 500));  // the gap between the second and third
    EXPECT_FALSE(is_monitor_at_point(monitors[2], 3900, 500));
    EXPECT_TRUE(is_monitor_at_point(monitors[2], 3940, 0));
}
