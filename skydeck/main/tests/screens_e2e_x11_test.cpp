// The renderer on Xvfb showing a captured monitor as a screen: the desktop carries a pattern of
// four colours, the renderer is started with that monitor to show, and the screen in its window
// must show the pattern where the screen stands. However the renderer is ended, its captures stop
// before it does. On two monitors, a still desktop is not drawn again until it changes, and a
// display wider than the device's largest texture is shown smaller.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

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

bool near_colour(Rgb got, Rgb want) {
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
    records::CliArgs cli;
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

    testsupport::RootShot shot;
    bool all = false;
    for (int attempt = 0; attempt < 100 && !all; ++attempt) {
        shot = testsupport::take_root_shot(x, env.root() / "screen.ppm");
        all = shot.width > 0;
        for (const auto& c : checks) {
            auto [px, py] = window_point(c.sx, c.sy);
            all = all && near_colour(shot.at(px, py), c.want);
        }
        if (!all) std::this_thread::sleep_for(100ms);
    }
    ASSERT_GT(shot.width, 0);
    for (const auto& c : checks) {
        auto [px, py] = window_point(c.sx, c.sy);
        EXPECT_TRUE(near_colour(shot.at(px, py), c.want))
            << c.where << " of the screen at " << px << "," << py << " is " << text(shot.at(px, py))
            << "; window " << geometry;
    }
    // Around the screen the scene is empty, and the desktop outside the window keeps its pattern.
    auto [left_x, left_y] = window_point(-0.56, 0.0);
    EXPECT_FALSE(near_colour(shot.at(left_x, left_y), red))
        << "left of the screen: " << text(shot.at(left_x, left_y));
    EXPECT_TRUE(near_colour(shot.at(2000, 300), green));
    EXPECT_TRUE(near_colour(shot.at(2000, 1200), yellow));
}

// A monitor shown as a screen, switched off and on again through RandR while the renderer runs.
struct ScreensOnTwoMonitors : skydeck::testing::RendererOnX {
    ScreensOnTwoMonitors() : RendererOnX({.kind = testsupport::XServer::Kind::XorgDummy}) {}
};

// While the monitor is off its screen turns grey and a popup says so; once it is on again, what
// the monitor shows reaches the screen again.
TEST_F(ScreensOnTwoMonitors, AMonitorSwitchedOffAndOnIsCapturedAgain) {
    ASSERT_EQ(
        x.run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"),
        0);
    std::optional<records::RenderingWindow> side;
    for (const auto& m : common_qov::all_monitors())
        if (m.name == "DUMMY1") side = m;
    ASSERT_TRUE(side);
    // The right half of the desktop is the side monitor's.
    const unsigned long dark = 0x202020, red = 0xff0000, blue = 0x0000ff;
    ASSERT_TRUE(skydeck::testing::paint_root_quadrants(x.display(), dark, red, dark, red));

    records::CliArgs cli;
    cli.initial_rendering_monitors = {*side};
    RendererProgram p = start(cli);
    ASSERT_NE(p.read_until("Pipelines is ready").find("Pipelines is ready"), std::string::npos) << p.output();
    const std::string geometry = skydeck::testing::window_moved_to_origin(x, env.root() / "g.txt");
    const int middle_x = value_of(geometry, "WIDTH") / 2, middle_y = value_of(geometry, "HEIGHT") / 2;
    ASSERT_GT(middle_x, 0) << geometry;
    // The window's middle shows the screen's middle, within half a minute.
    Rgb seen;
    auto shows = [&](Rgb want) {
        for (const auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until;) {
            seen = testsupport::take_root_shot(x, env.root() / "screen.ppm").at(middle_x, middle_y);
            if (near_colour(seen, want)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    EXPECT_TRUE(shows({255, 0, 0})) << "before: " << text(seen);

    ASSERT_EQ(x.run("xrandr --output DUMMY1 --off"), 0);
    const std::string popup = "Showing popup: Monitor disconnected: " + side->friendly_name;
    EXPECT_NE(p.read_until(popup).find(popup), std::string::npos) << p.output();
    EXPECT_TRUE(shows({128, 128, 128})) << "while off: " << text(seen);

    ASSERT_EQ(x.run("xrandr --output DUMMY1 --auto --right-of DUMMY0"), 0);
    ASSERT_TRUE(skydeck::testing::paint_root_quadrants(x.display(), dark, blue, dark, blue));
    EXPECT_TRUE(shows({0, 0, 255})) << "on again: " << text(seen) << "\n" << p.output();
}

// The window's pixel that shows the point (sx, sy) of the screen (-0.5 ... 0.5 of it, y down): a
// 6 x 3.375 screen at the origin, the camera 5 units before it with a vertical field of view of 45°,
// the window at the desktop's origin.
std::pair<int, int> screen_point(const std::string& geometry, double sx, double sy) {
    const int ww = value_of(geometry, "WIDTH"), wh = value_of(geometry, "HEIGHT");
    const double half_h = 5.0 * std::tan(22.5 * 3.14159265358979 / 180.0);
    const double half_w = half_h * ww / wh;
    const double ndc_x = sx * 6.0 / half_w, ndc_y = -sy * 3.375 / half_h;
    return {static_cast<int>((ndc_x + 1.0) / 2.0 * ww), static_cast<int>((1.0 - ndc_y) / 2.0 * wh)};
}

// Changes of the monitor that leave no gap in the monitor list as the frame loop reads it, or
// none the frame loop can count on: switched off and on again within a few milliseconds (the
// capture may see it off, the frame loop only on), or given another mode. After each change the
// screen shows what the monitor shows, all of it at its size now: one half blue and the other
// green, seen near the screen's corners (the top left one is under the menu) and either side of
// its middle. The halves swap with each change, so a screen that stopped following is seen.
TEST_F(ScreensOnTwoMonitors, AMonitorSwitchedOffAndOnAtOnceOrGivenANewModeIsCapturedAtItsNewSize) {
    ASSERT_EQ(x.run("xrandr --addmode DUMMY1 1920x1080 && xrandr --addmode DUMMY1 1280x720"), 0);
    const std::string display = x.display();
    const struct {
        const char* what;
        const char* before;  // the side monitor's mode when the renderer starts
        int times;
        std::function<bool(int)> change;  // the change of time `i`
        const char* shot;
    } cases[] = {
        // Neither the capture nor the frame loop is bound to read the monitors while it is off:
        // a few lengths of time off, many times over.
        {"switched off and on within milliseconds", "1920x1080", 16,
         [&](int i) {
             return skydeck::testing::switch_output_off_and_on(display, "DUMMY1",
                                                               std::chrono::milliseconds(2 + i % 4 * 2));
         },
         "skydeck_monitor_flapped.ppm"},
        {"a smaller mode", "1920x1080", 1,
         [&](int) { return x.run("xrandr --output DUMMY1 --mode 1280x720") == 0; },
         "skydeck_mode_smaller.ppm"},
        {"a larger mode", "1280x720", 1,
         [&](int) { return x.run("xrandr --output DUMMY1 --mode 1920x1080") == 0; },
         "skydeck_mode_larger.ppm"},
    };
    const char* kept = std::getenv("NV_TEST_ARTEFACTS");
    auto side_monitor = [] {
        std::optional<records::RenderingWindow> side;
        for (const auto& m : common_qov::all_monitors())
            if (m.name == "DUMMY1") side = m;
        return side;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(x.run(std::string("xrandr --output DUMMY1 --mode ") + c.before + " --right-of DUMMY0"), 0);
        auto side = side_monitor();
        ASSERT_TRUE(side);
        // Read as often as a user may ask, so that a short time off is seen by the capture.
        side->properties.capture_fps = records::Fps::F120;
        ASSERT_TRUE(skydeck::testing::paint_root_rectangle(display, 0xff0000, 0, 0, 0, 0, 0xff0000));

        records::CliArgs cli;
        cli.initial_rendering_monitors = {*side};
        RendererProgram p = start(cli);
        ASSERT_NE(p.read_until("Pipelines is ready").find("Pipelines is ready"), std::string::npos)
            << p.output();
        const std::string geometry = skydeck::testing::window_moved_to_origin(x, env.root() / "g.txt");
        ASSERT_GT(value_of(geometry, "WIDTH"), 0) << geometry;
        const Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0};
        const struct {
            double sx, sy;
            bool left;
        } checks[] = {{-0.25, -0.3, true}, {-0.1, 0.0, true}, {-0.4, 0.4, true},
                      {0.4, -0.4, false},  {0.1, 0.0, false}, {0.4, 0.4, false}};
        const auto path = (kept ? std::filesystem::path(kept) : env.root()) / c.shot;
        std::string seen;
        // Until every check holds, within half a minute.
        auto shows = [&](auto want) {
            for (const auto until = std::chrono::steady_clock::now() + 30s;
                 std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
                const testsupport::RootShot shot = testsupport::take_root_shot(x, path);
                seen.clear();
                bool all = shot.width > 0;
                for (const auto& check : checks) {
                    auto [px, py] = screen_point(geometry, check.sx, check.sy);
                    seen += text(shot.at(px, py)) + " ";
                    all = all && near_colour(shot.at(px, py), want(check.left));
                }
                if (all) return true;
            }
            return false;
        };
        ASSERT_TRUE(shows([&](bool) { return red; })) << "before: " << seen << "\n" << p.output();

        for (int i = 0; i < c.times; ++i) {
            SCOPED_TRACE("change " + std::to_string(i));
            ASSERT_TRUE(c.change(i));
            const auto now = side_monitor();
            ASSERT_TRUE(now);
            const bool left_blue = i % 2 == 0;
            const unsigned half = now->width / 2;
            ASSERT_TRUE(skydeck::testing::paint_root_rectangle(
                display, left_blue ? 0x0000ff : 0x00ff00, now->x + static_cast<int>(half), now->y,
                now->width - half, now->height, left_blue ? 0x00ff00 : 0x0000ff));
            if (!shows([&](bool left) { return left == left_blue ? blue : green; })) {
                ADD_FAILURE() << "after: " << seen << "; the monitor " << now->width << "x" << now->height
                              << "\n"
                              << p.output();
                break;  // on to the next case
            }
        }
    }
}

// Started by the UI app to show its monitor, and ended as the UI app or the system end it: each
// time the screen's capture stops, and says so, before the process is gone.
TEST_F(ScreensOnXvfb, EveryWayOfEndingStopsTheCaptureFirst) {
    ASSERT_NO_FATAL_FAILURE(listen());
    const struct {
        const char* what;
        int signal;  // 0: the UI app's Exit
    } cases[] = {{"Exit", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        records::CliArgs cli = for_the_monitor();
        cli.initial_rendering_monitors = {monitors[0]};
        RendererProgram p = start(cli);
        auto server = skydeck::testing::accept_renderer(*listener);
        ASSERT_TRUE(server) << p.read_until("never");
        const std::string started = "Started screen capture for monitor: " + monitors[0].friendly_name;
        ASSERT_NE(p.read_until(started).find(started), std::string::npos) << p.output();
        if (c.signal == 0)
            ASSERT_TRUE(server->write_all(R"("Exit")"));
        else
            ASSERT_EQ(::kill(p.pid(), c.signal), 0);
        EXPECT_EQ(p.wait(), 0);
        const std::string& out = p.read_until("never");
        const std::string stopping =
            "Stopping screen capture for monitor: " + monitors[0].friendly_name + "\n";
        EXPECT_NE(out.find(stopping), std::string::npos) << out;
    }
}

// The renderer's frame trace: a line a frame, "skipped …" for a frame neither drawn nor presented.
std::vector<std::string> trace_lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
bool skipped(const std::string& line) {
    return line.rfind("skipped", 0) == 0;
}

struct StillDesktopOnTwoMonitors : skydeck::testing::RendererOnX {
    StillDesktopOnTwoMonitors() : RendererOnX({.kind = testsupport::XServer::Kind::XorgDummy}) {}
};

// The glasses on the right, the desktop on the left shown as a screen. While the desktop, the
// head and the menu stay still, the renderer draws and presents nothing; the desktop's next
// change is drawn at once.
TEST_F(StillDesktopOnTwoMonitors, ItsFramesAreNotDrawnUntilTheDesktopChanges) {
    ASSERT_EQ(
        x.run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"),
        0);
    monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 2u);
    const auto& desktop = monitors[0].x == 0 ? monitors[0] : monitors[1];
    const auto& glasses = monitors[0].x == 0 ? monitors[1] : monitors[0];
    // The desktop red above and blue below; the glasses' half does not matter.
    ASSERT_TRUE(skydeck::testing::paint_root_quadrants(x.display(), 0xff0000, 0x000000, 0x0000ff, 0x000000));

    records::CliArgs cli;
    cli.monitor = glasses;
    cli.initial_rendering_monitors = {desktop};
    const auto trace = env.root() / "frames.txt";
    ::setenv("SKYDECK_FRAME_TRACE", trace.c_str(), 1);
    RendererProgram p = start(cli);
    ::unsetenv("SKYDECK_FRAME_TRACE");
    p.read_until("Started screen capture for monitor: ");
    ASSERT_NE(p.read_until("Pipelines is ready").find("Pipelines is ready"), std::string::npos) << p.output();

    // The screen's middle above and below its centre, on the glasses' 1920 x 1080 window (the
    // scene of the test above).
    const double half_h = 5.0 * std::tan(22.5 * 3.14159265358979 / 180.0);
    auto at = [&](double sy) {
        return std::pair<int, int>{glasses.x + 960,
                                   static_cast<int>((1.0 + sy * 3.375 / half_h) / 2.0 * 1080.0)};
    };
    // Shots kept where the test run keeps its pictures to look at.
    const char* kept = std::getenv("NV_TEST_ARTEFACTS");
    auto artefact = [&](const char* file) {
        return (kept ? std::filesystem::path(kept) : env.root()) / file;
    };
    // Until `what` holds of the trace and the glasses' picture, a bound of a minute.
    auto until = [&](const char* file, auto what) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms)) {
            const testsupport::RootShot shot = testsupport::take_root_shot(x, artefact(file));
            if (what(trace_lines(trace), shot)) return true;
        }
        return false;
    };
    // Named, not bound: clang before 16 cannot capture a structured binding.
    const auto top_at = at(-0.25), bottom_at = at(0.25);
    const int top_x = top_at.first, top_y = top_at.second;
    const int bottom_x = bottom_at.first, bottom_y = bottom_at.second;
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // Still: the last 60 frames skipped, the screen showing the desktop.
    auto still_showing = [&](Rgb top) {
        return [&, top](const std::vector<std::string>& lines, const testsupport::RootShot& shot) {
            return lines.size() >= 60 && std::all_of(lines.end() - 60, lines.end(), skipped) &&
                   near_colour(shot.at(top_x, top_y), top) && near_colour(shot.at(bottom_x, bottom_y), blue);
        };
    };
    ASSERT_TRUE(until("skydeck_still_desktop.ppm", still_showing(red)))
        << "top "
        << text(testsupport::take_root_shot(x, artefact("skydeck_still_desktop.ppm")).at(top_x, top_y));
    const std::size_t before = trace_lines(trace).size();

    // The desktop changes once: the next frames draw it, then skip again.
    ASSERT_TRUE(skydeck::testing::paint_root_quadrants(x.display(), 0x00ff00, 0x000000, 0x0000ff, 0x000000));
    ASSERT_TRUE(until("skydeck_desktop_changed.ppm", still_showing(green)))
        << "top "
        << text(testsupport::take_root_shot(x, artefact("skydeck_desktop_changed.ppm")).at(top_x, top_y));
    const std::vector<std::string> lines = trace_lines(trace);
    const auto drawn = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                     [](const std::string& l) { return !skipped(l); });
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 4) << "frames drawn for one change of the desktop";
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
    records::RenderingWindow wide = all[1];
    ASSERT_EQ(wide.width, 18080);
    wide.properties.capture_resolution = records::Resolution::Captured;
    // Half a unit before the camera, which stands 5 units from the origin: 6 units of screen fill
    // far more of the view than 18080 pixels would cover.
    common_qov::ArDisplaySetupState near;
    near.transform.translation = {0.0f, 0.0f, 4.5f};
    near.rendering_window = wide;
    skydeck::testing::store_layout("Near", {near});

    records::CliArgs cli;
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
