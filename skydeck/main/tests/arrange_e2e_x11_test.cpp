// The renderer on Xvfb restoring a saved layout of one curved screen: a click on the screen
// selects it, which draws the green outline along its curved edges, and moves the desktop's
// pointer to the clicked point of the monitor the screen shows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "jsonio/jsonio.hpp"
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

struct ArrangedShot : testsupport::RootShot {
    // Whether a pixel of the outline's green lies within `reach` pixels of (x, y).
    bool green_near(int x, int y, int reach) const {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                Rgb c = at(x + dx, y + dy);
                if (c.r <= 24 && std::abs(c.g - 128) <= 24 && c.b <= 24) return true;
            }
        return false;
    }
};

ArrangedShot take_arranged_shot(const testsupport::XServer& x, const std::filesystem::path& file) {
    return ArrangedShot{testsupport::take_root_shot(x, file)};
}

struct ArrangedScreensOnXvfb : skydeck::testing::RendererOnX {
    ArrangedScreensOnXvfb()
        : RendererOnX({.kind = testsupport::XServer::Kind::Xvfb, .width = 2560, .height = 1440}) {}
};

TEST_F(ArrangedScreensOnXvfb, AClickSelectsACurvedScreenOutlinesItAndMovesThePointer) {
    ASSERT_TRUE(skydeck::testing::paint_root_quadrants(x.display(), 0x303050, 0x303050, 0x303050, 0x303050));

    // A saved layout of one screen bent by 0.6, at the origin, turned to face the camera.
    constexpr float kCurvature = 0.6f;
    common_qov::ArDisplaySetupState state;
    state.rendering_window = monitors[0];
    state.transform.rotation = {1.0f, 0.0f, 0.0f, -4.371139e-8f};
    state.curvature = kCurvature;
    skydeck::testing::store_layout("Curved", {state});

    records::CliArgs cli;
    cli.ar_space_display_setup = "Curved";
    cli.initial_rendering_monitors = {monitors[0]};
    RendererProgram p = start(cli);
    const std::string& out = p.read_until("Zooming out camera");
    ASSERT_NE(out.find("Activated Ar Space Display Setup: Curved"), std::string::npos) << out;
    p.read_until("Pipelines is ready");

    const std::string geometry = skydeck::testing::window_moved_to_origin(x, env.root() / "g.txt");
    const int ww = value_of(geometry, "WIDTH"), wh = value_of(geometry, "HEIGHT");
    ASSERT_GT(ww, 0) << geometry;

    // The camera zoomed out to 8 units before the screen, 45 degrees high: where world points
    // of the plane through the screen and of its bent sides land in the window.
    const double half_h = std::tan(22.5 * 3.14159265358979 / 180.0), half_w = half_h * ww / wh;
    auto window_point = [&](double wx, double wy, double wz) {
        const double depth = 8.0 - wz;
        return std::pair<int, int>{static_cast<int>((wx / depth / half_w + 1.0) / 2.0 * ww),
                                   static_cast<int>((1.0 - wy / depth / half_h) / 2.0 * wh)};
    };
    const double angle = 3.14159265358979 * kCurvature, radius = 6.0 / angle;
    const double side_x = radius * std::sin(angle / 2.0), side_z = radius * (1.0 - std::cos(angle / 2.0));
    const struct {
        const char* where;
        std::pair<int, int> at;
    } edges[] = {{"top middle", window_point(0.0, 1.6875, 0.0)},
                 {"bottom middle", window_point(0.0, -1.6875, 0.0)},
                 {"left side", window_point(-side_x, 0.0, side_z)},
                 {"right side", window_point(side_x, 0.0, side_z)},
                 {"top left corner", window_point(-side_x, 1.6875, side_z)}};
    // Where a flat outline would put the left side: the curve draws it further in.
    const auto flat_left = window_point(-3.0, 0.0, 0.0);

    ArrangedShot before = take_arranged_shot(x, env.root() / "before.ppm");
    ASSERT_GT(before.width, 0);
    for (const auto& e : edges)
        EXPECT_FALSE(before.green_near(e.at.first, e.at.second, 3)) << e.where << " before";

    // A press in the screen's middle, picked by the renderer's own pointer, selects the screen
    // for as long as the button is held (its release ends the selection).
    x.run("xdotool mousemove " + std::to_string(ww / 2) + " " + std::to_string(wh / 2) + " mousedown 1");
    ArrangedShot shot;
    bool outlined = false;
    for (int attempt = 0; attempt < 100 && !outlined; ++attempt) {
        shot = take_arranged_shot(x, env.root() / "outline.ppm");
        outlined = shot.width > 0;
        for (const auto& e : edges) outlined = outlined && shot.green_near(e.at.first, e.at.second, 3);
        if (!outlined) std::this_thread::sleep_for(100ms);
    }
    x.run("convert " + (env.root() / "outline.ppm").string() + " /tmp/skydeck_outline_e2e.png");
    for (const auto& e : edges)
        EXPECT_TRUE(shot.green_near(e.at.first, e.at.second, 3))
            << e.where << " at " << e.at.first << "," << e.at.second;
    EXPECT_FALSE(shot.green_near(flat_left.first, flat_left.second, 3)) << "the outline follows the curve";
    EXPECT_FALSE(shot.green_near(ww / 2, wh / 2 + 60, 3)) << "the screen's face is not drawn over";
    // A press held this long is no click; a quick one is.
    x.run("xdotool mouseup 1");
    EXPECT_NE(p.read_until("Ignore click, duration too long").find("Ignore click, duration too long"),
              std::string::npos);
    x.run("xdotool click 1");

    // The click's point is the middle of the picture, so the pointer goes to the monitor's middle.
    std::string location;
    for (int i = 0; i < 100; ++i) {
        x.run("xdotool getmouselocation --shell > " + (env.root() / "mouse.txt").string());
        location = read_text(env.root() / "mouse.txt");
        if (std::abs(value_of(location, "X") - 1280) <= 2 && std::abs(value_of(location, "Y") - 720) <= 2)
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NEAR(value_of(location, "X"), 1280, 2) << location;
    EXPECT_NEAR(value_of(location, "Y"), 720, 2) << location;
    EXPECT_NE(p.read_until("Screen Hit").find("Screen Hit"), std::string::npos);
}

// Started with a grid of two monitors given in the reverse of their desktop order: the grid is
// laid out, and the real desktop follows it (RandR reports the monitors swapped).
struct ArrangedScreensOnTwoMonitors : skydeck::testing::RendererOnX {
    ArrangedScreensOnTwoMonitors() : RendererOnX({.kind = testsupport::XServer::Kind::XorgDummy}) {}
};

TEST_F(ArrangedScreensOnTwoMonitors, AStartUpGridMovesTheDesktopsMonitors) {
    ASSERT_EQ(
        x.run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"),
        0);
    monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 2u);
    ASSERT_EQ(monitors[1].name, "DUMMY1");
    ASSERT_EQ(monitors[1].x, 1920);

    records::CliArgs cli;
    cli.fixed_row_column = {{1, 2}};
    cli.initial_rendering_monitors = {monitors[1], monitors[0]};
    RendererProgram p = start(cli);
    const std::string& out = p.read_until("Display positions set result: ");
    ASSERT_NE(out.find("Grid setup completed with 2 monitors"), std::string::npos) << out;
    EXPECT_NE(p.read_until("Display position: ").find("Display positions set result: true"),
              std::string::npos)
        << p.read_until("never");

    auto position = [](const std::string& name) {
        for (const auto& m : common_qov::all_monitors())
            if (m.name == name) return std::pair<int, int>{m.x, m.y};
        return std::pair<int, int>{-1, -1};
    };
    EXPECT_EQ(position("DUMMY1"), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(position("DUMMY0"), (std::pair<int, int>{1920, 0}));
}

}  // namespace
