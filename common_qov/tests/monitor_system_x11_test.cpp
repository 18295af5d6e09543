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

#include <X11/Xlib.h>

#include "common_qov/x11_monitors.hpp"

// RandR 1.5 monitors that no output drives are monitors too, after the outputs, with an id that
// no output's XID can have; the companion library's displays show their own name.
TEST(X11MonitorHandler, MonitorsWithoutOutputsAndTheCompanionLibrarysNames) {
    testsupport::XServer server({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!server.ok()) GTEST_SKIP() << server.error();
    ASSERT_EQ(server.run("xrandr --fb 5760x1560 && "
                         "xrandr --setmonitor Side 1920/508x1080/286+1920+0 none && "
                         "xrandr --setmonitor 'NuvikXR:Desk 2' 1280/339x720/191+3840+0 none && "
                         "xrandr --setmonitor \"$(printf 'Odd\\377')\" 640/169x480/127+5120+0 none && "
                         "xrandr --newmode 'NuvikXR:Desk 3' 25.2 640 656 752 800 480 490 492 525 && "
                         "xrandr --addmode DUMMY1 'NuvikXR:Desk 3' && "
                         "xrandr --output DUMMY1 --mode 'NuvikXR:Desk 3' --pos 0x1080"),
              0);
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const std::uint32_t side = static_cast<std::uint32_t>(XInternAtom(display, "Side", True)) | 0x80000000u;
    XCloseDisplay(display);

    const auto windows = all_monitors();
    ASSERT_EQ(windows.size(), 5u);
    EXPECT_EQ(windows[0].name, "DUMMY0");
    EXPECT_EQ(windows[1].name, "DUMMY1");
    EXPECT_EQ(windows[1].friendly_name, "Desk 3");  // its mode carries the display's name
    EXPECT_EQ(windows[1].y, 1080);
    EXPECT_EQ(windows[2].id, side);
    EXPECT_EQ(windows[2].name, "Side");
    EXPECT_EQ(windows[2].friendly_name, "Side");
    EXPECT_EQ(std::tie(windows[2].x, windows[2].y, windows[2].width, windows[2].height),
              std::make_tuple(1920, 0, 1920u, 1080u));
    EXPECT_NEAR(windows[2].window_type.refresh_rate, 60.0f, 0.1f);  // the primary output's rate
    EXPECT_EQ(windows[3].name, "NuvikXR:Desk 2");
    EXPECT_EQ(windows[3].friendly_name, "Desk 2");
    EXPECT_EQ(windows[4].name, "Odd\xEF\xBF\xBD");  // bytes that are not UTF-8 never reach a record
    for (std::size_t i = 2; i < windows.size(); ++i) {
        EXPECT_TRUE(x11::is_outputless_monitor_id(windows[i].id));
        for (std::size_t j = 0; j < 2; ++j) EXPECT_NE(windows[i].id, windows[j].id);
    }
    // The same ids in the next listing, and at a point of the monitor.
    EXPECT_EQ(all_monitors(), windows);
    EXPECT_TRUE(is_monitor_at_point(windows[2], 2000, 500));
    EXPECT_FALSE(is_monitor_at_point(windows[2], 1000, 500));
}
