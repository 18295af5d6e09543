// The renderer on Xvfb showing a captured monitor as a screen: the desktop carries a pattern of
// four colours, the renderer is started with that monitor to show, and the screen in its window
// must show the pattern where the screen stands.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "program.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/x_server.hpp"
#include "x_pattern.hpp"

namespace {

using skydeck::testing::read_text;
using skydeck::testing::RendererProgram;
using skydeck::testing::value_of;
using namespace std::chrono_literals;

using testsupport::Rgb;

// The root window as a binary PPM taken with `import`.
using Shot = testsupport::RootShot;

Shot take_shot(const testsupport::XServer& x, const std::filesystem::path& file) {
    return testsupport::take_root_shot(x, file);
}

bool near(Rgb got, Rgb want) {
    return std::abs(got.r - want.r) <= 24 && std::abs(got.g - want.g) <= 24 && std::abs(got.b - want.b) <= 24;
}

std::string text(Rgb c) {
    std::ostringstream out;
    out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return out.str();
}

struct ScreensOnXvfb : skydeck::testing::RendererOnX {
    ScreensOnXvfb()
        : RendererOnX({.kind = testsupport::XServer::Kind::Xvfb, .width = 2560, .height = 1440}) {}
};

TEST_F(ScreensOnXvfb, ACapturedMonitorIsShownOnItsScreen) {
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    ASSERT_TRUE(skydeck::testing::paint_root_quadrants(x.display(), 0xff0000, 0x00ff00, 0x0000ff, 0xffff00));

    // Started with a monitor to show and none to live on: the window stays a 1280 x 720 window;
    // put in the top left corner it covers the red quadrant, and the other three show on the
    // screen.
    common_qov::CliArgs cli;
    cli.initial_rendering_monitors = {monitors[0]};
    RendererProgram p = start(cli);
    const std::string& out = p.read_until("Started screen capture for monitor: ");
    ASSERT_NE(out.find("Activating Monitor: "), std::string::npos) << out;
    ASSERT_NE(out.find("Started screen capture for monitor: "), std::string::npos) << out;
    p.read_until("Pipelines is ready");

    const std::string geometry = skydeck::testing::window_moved_to_origin(x, env.root() / "g.txt");
    const int wx = value_of(geometry, "X"), wy = value_of(geometry, "Y");
    const int ww = value_of(geometry, "WIDTH"), wh = value_of(geometry, "HEIGHT");
    ASSERT_GT(ww, 0) << geometry;

    // The screen is 6 x 3.375 units at the origin, the camera 5 units before it with a vertical
    // field of view of 45 degrees: a window point for each quadrant's middle of the screen.
    const double half_h = 5.0 * std::tan(22.5 * 3.14159265358979 / 180.0);
    const double half_w = half_h * ww / wh;
    auto window_point = [&](double sx, double sy) {  // screen-local: -0.5..0.5, y down
        const double ndc_x = sx * 6.0 / half_w, ndc_y = -sy * 3.375 / half_h;
        return std::pair<int, int>{wx + static_cast<int>((ndc_x + 1.0) / 2.0 * ww),
                                   wy + static_cast<int>((1.0 - ndc_y) / 2.0 * wh)};
    };
    const struct {
        const char* where;
        double sx, sy;
        Rgb want;
    } checks[] = {{"top right", 0.25, -0.25, green},
                  {"bottom left", -0.25, 0.25, blue},
                  {"bottom right", 0.25, 0.25, yellow}};

    Shot shot;
    bool all = false;
    for (int attempt = 0; attempt < 100 && !all; ++attempt) {
        shot = take_shot(x, env.root() / "screen.ppm");
        all = shot.width > 0;
        for (const auto& c : checks) {
            auto [px, py] = window_point(c.sx, c.sy);
            all = all && near(shot.at(px, py), c.want);
        }
        if (!all) std::this_thread::sleep_for(100ms);
    }
    ASSERT_GT(shot.width, 0);
    for (const auto& c : checks) {
        auto [px, py] = window_point(c.sx, c.sy);
        EXPECT_TRUE(near(shot.at(px, py), c.want))
            << c.where << " of the screen at " << px << "," << py << " is " << text(shot.at(px, py))
            << "; window " << geometry;
    }
    // Around the screen the scene is empty, and the desktop outside the window keeps its pattern.
    auto [left_x, left_y] = window_point(-0.56, 0.0);
    EXPECT_FALSE(near(shot.at(left_x, left_y), red))
        << "left of the screen: " << text(shot.at(left_x, left_y));
    EXPECT_TRUE(near(shot.at(2000, 300), green));
    EXPECT_TRUE(near(shot.at(2000, 1200), yellow));
}

struct WideDisplayOnDummy : skydeck::testing::RendererOnX {
    WideDisplayOnDummy() : RendererOnX({.kind = testsupport::XServer::Kind::XorgDummy}) {}
};

// A virtual display wider than the device's largest image (lavapipe's is 16384), captured at its
// own size and seen from near: the renderer says once that it shows it smaller, and goes on
// until it is stopped.
TEST_F(WideDisplayOnDummy, IsShownAtTheLargestSizeTheDeviceTakesWithOneWarning) {
    ASSERT_EQ(x.run("xrandr --fb 20000x1080 && xrandr --setmonitor WIDE 18080/4780x1080/286+1920+0 none"), 0);
    const auto all = common_qov::all_monitors();
    ASSERT_EQ(all.size(), 2u);
    common_qov::RenderingWindow wide = all[1];
    ASSERT_EQ(wide.width, 18080);
    wide.properties.capture_resolution = common_qov::Resolution::Captured;
    // Half a unit before the camera, which stands 5 units from the origin: 6 units of screen fill
    // far more of the view than 18080 pixels would cover.
    common_qov::ArDisplaySetupState near;
    near.transform.translation = {0.0f, 0.0f, 4.5f};
    near.rendering_window = wide;
    skydeck::testing::store_layout("Near", {near});

    common_qov::CliArgs cli;
    cli.monitor = all[0];
    cli.initial_rendering_monitors = {wide};
    cli.ar_space_display_setup = "Near";
    RendererProgram p = start(cli);
    const char* told =
        "a 18080x1080 screen is larger than this device's largest texture (16384x16384); shown at 9040x540 "
        "at most";
    const std::string& out = p.read_until(told);
    ASSERT_NE(out.find("Activated Ar Space Display Setup: Near"), std::string::npos) << out;
    ASSERT_NE(out.find(told), std::string::npos) << out;
    // Frames go on (the system's line of a later frame), and the warning is not given again.
    ASSERT_NE(p.read_until("Attempting to connect to UI socket").find("Attempting to connect"),
              std::string::npos);
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0) << p.read_until("never");
    const std::string& all_out = p.read_until("never");
    EXPECT_EQ(all_out.find(told, all_out.find(told) + 1), std::string::npos) << all_out;
}

}  // namespace
