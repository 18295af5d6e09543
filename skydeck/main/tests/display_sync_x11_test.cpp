// A launch moves the desktop's monitors to match the screens in the space, as on Windows: the
// primary keeps its place where X can keep it, else every monitor moves by one step; the user's
// windows stay on their monitors, the renderer's on the glasses' monitor, a RandR 1.5 monitor
// without an output moves with the rest, the screen keeps its dpi, and the renderer's last lines
// tell where the monitors are. On Xorg with the dummy driver, without a window manager and with
// openbox, for a grid of one row, a grid of two rows and a saved layout; then the sync key once
// more, on the desktop as the launch left it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "program.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "testsupport/artefact.hpp"
#include "testsupport/desktop_windows.hpp"
#include "testsupport/randr_state.hpp"
#include "testsupport/root_shot.hpp"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using skydeck::testing::RendererProgram;
using testsupport::Point;

// A monitor without an output, as the companion library makes one where no output is free.
constexpr const char* kSide = "NuvikXR:Virtual Desktop 1";
constexpr const char* kGlasses = "DUMMY2";

struct Launch {
    const char* name;
    // The screens: a grid of (rows, columns) of these monitors, or a saved layout of one screen
    // each, side by side in this order.
    std::vector<std::string> shown;
    std::optional<std::pair<int, int>> grid;
    // Where the monitors are after the launch, and after the sync key once more.
    std::map<std::string, Point> launched;
    std::map<std::string, Point> synced_again;
};

// Before each launch: DUMMY0 (primary) at 0, DUMMY1 at 1920, DUMMY2 (the glasses') at 3840,
// DUMMY3 at 5760 and the monitor without an output at 7680, each 1920 x 1080.
const Launch kLaunches[] = {
    // The one shown before the primary (at 7680 asked) and the others not shown (3840 and 5760)
    // would be left of 0: all go 5760 further right.
    {"grid_1x3",
     {kSide, "DUMMY0", "DUMMY1"},
     std::pair{1, 3},
     {{"DUMMY2", {0, 0}},
      {"DUMMY3", {1920, 0}},
      {kSide, {3840, 0}},
      {"DUMMY0", {5760, 0}},
      {"DUMMY1", {7680, 0}}},
     {}},
    // The first row is asked for y -1080. Once more: the glasses' monitor, not shown, stays 1080
    // under the primary, which is asked for -1080 again: it goes down to 2160.
    {"grid_2x2",
     {"DUMMY0", "DUMMY1", "DUMMY3", kSide},
     std::pair{2, 2},
     {{"DUMMY2", {0, 1080}},
      {"DUMMY0", {1920, 0}},
      {"DUMMY1", {3840, 0}},
      {"DUMMY3", {1920, 1080}},
      {kSide, {3840, 1080}}},
     {{"DUMMY2", {0, 2160}},
      {"DUMMY0", {1920, 0}},
      {"DUMMY1", {3840, 0}},
      {"DUMMY3", {1920, 1080}},
      {kSide, {3840, 1080}}}},
    // The primary is not shown: it keeps its place, and so do the windows on it.
    {"saved_layout",
     {"DUMMY3", "DUMMY1"},
     std::nullopt,
     {{"DUMMY0", {0, 0}},
      {"DUMMY2", {3840, 0}},
      {kSide, {7680, 0}},
      {"DUMMY3", {9600, 0}},
      {"DUMMY1", {11520, 0}}},
     {}},
};

struct Case {
    Launch launch;
    bool window_manager;
};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.launch.name) +
           (info.param.window_manager ? "_openbox" : "_no_window_manager");
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << name_of({c, 0});
}

// Where `p` is from `origin`.
Point from(Point p, Point origin) {
    return {p.x - origin.x, p.y - origin.y};
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::map<std::string, records::RenderingWindow> monitors_by_name() {
    std::map<std::string, records::RenderingWindow> named;
    for (auto& m : common_qov::all_monitors()) named[m.name] = m;
    return named;
}

std::map<std::string, Point> positions() {
    std::map<std::string, Point> at;
    for (const auto& [name, m] : monitors_by_name()) at[name] = {m.x, m.y};
    return at;
}

// The last "Display position" line of each monitor id: where the renderer says it is.
std::map<std::uint32_t, Point> reported_positions(const std::string& out) {
    static const std::regex line(R"(Display position: (\d+) -> (-?\d+), (-?\d+)\n)");
    std::map<std::uint32_t, Point> reported;
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        reported[static_cast<std::uint32_t>(std::stoul((*it)[1]))] = {std::stoi((*it)[2]),
                                                                      std::stoi((*it)[3])};
    return reported;
}

// The screen's dpi across and down, from a connection opened now.
std::pair<double, double> screen_dpi() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {0, 0};
    const int s = DefaultScreen(display);
    const std::pair<double, double> dpi{25.4 * DisplayWidth(display, s) / DisplayWidthMM(display, s),
                                        25.4 * DisplayHeight(display, s) / DisplayHeightMM(display, s)};
    XCloseDisplay(display);
    return dpi;
}

class LaunchOnFiveMonitors : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (!x.ok()) GTEST_SKIP() << x.error();
        ASSERT_EQ(x.run("xrandr --fb 9600x1080 && "
                        "for i in 1 2 3; do xrandr --addmode DUMMY$i 1920x1080 && "
                        "xrandr --output DUMMY$i --mode 1920x1080 --pos $((i * 1920))x0; done && "
                        "xrandr --setmonitor '" +
                        std::string(kSide) + "' 1920/508x1080/286+7680+0 none"),
                  0);
        ASSERT_EQ(positions(), (std::map<std::string, Point>{{"DUMMY0", {0, 0}},
                                                             {"DUMMY1", {1920, 0}},
                                                             {"DUMMY2", {3840, 0}},
                                                             {"DUMMY3", {5760, 0}},
                                                             {kSide, {7680, 0}}}));
        if (GetParam().window_manager) {
            wm.emplace(x);
            ASSERT_TRUE(wm->managing()) << "openbox never took the screen";
        }
        ASSERT_TRUE(windows.connected());
        // A window of the user's on each monitor, each at another place on it, in a colour of
        // its own (the primary's first, in red).
        constexpr unsigned long kColours[] = {0xd03030, 0x30a030, 0x3050d0, 0xd0a020, 0x9040c0};
        int i = 0;
        for (const auto& [name, m] : monitors_by_name()) {
            const Point at{m.x + 100 + 150 * i, m.y + 200 + 50 * i};
            auto window = windows.open("window on " + name, at, 400, 300, kColours[i % 5]);
            ASSERT_TRUE(window) << name;
            placed.push_back({name, *window, from(*windows.corner(*window), {m.x, m.y})});
            ++i;
        }
        dpi = screen_dpi();
    }

    RendererProgram start() {
        const Launch& launch = GetParam().launch;
        auto monitors = monitors_by_name();
        records::CliArgs cli;
        cli.monitor = monitors.at(kGlasses);
        for (const auto& name : launch.shown) cli.initial_rendering_monitors.push_back(monitors.at(name));
        if (launch.grid) {
            cli.fixed_row_column = launch.grid;
        } else {
            std::vector<common_qov::ArDisplaySetupState> screens;
            for (std::size_t i = 0; i < launch.shown.size(); ++i) {
                common_qov::ArDisplaySetupState state;
                state.rendering_window = monitors.at(launch.shown[i]);
                state.transform.translation = {6.2f * static_cast<float>(i), 0.0f, 0.0f};
                state.transform.rotation = {1.0f, 0.0f, 0.0f, -4.371139e-8f};
                screens.push_back(state);
            }
            skydeck::testing::store_layout("Side by side", screens);
            cli.ar_space_display_setup = "Side by side";
        }
        return RendererProgram({"--json", jsonio::to_json(cli), "--use-vulkan", "true"}, env.root());
    }

    // Until the renderer has printed `n` "Display position" lines (the bound catches a sync that
    // never ends).
    bool reported(RendererProgram& p, std::size_t n) {
        for (int i = 0; i < 600 && count_of(p.output(), "Display position: ") < n; ++i)
            std::this_thread::sleep_for(100ms);
        return count_of(p.output(), "Display position: ") >= n;
    }

    // The monitors where `expected` says, each window where it was on its monitor, the renderer's
    // window filling the glasses' monitor, the screen just large enough at the dpi it had, and
    // the renderer's last lines as the server has it.
    void expect_desktop(RendererProgram& p, const std::map<std::string, Point>& expected) {
        EXPECT_EQ(positions(), expected);
        auto monitors = monitors_by_name();
        // A window manager moves the windows once it has seen the monitors move.
        auto where = [&](const Placed& w) {
            return from(*windows.corner(w.window), {monitors.at(w.monitor).x, monitors.at(w.monitor).y});
        };
        for (int i = 0; i < 200; ++i) {
            bool all = true;
            for (const auto& w : placed) all = all && where(w) == w.on_monitor;
            if (all) break;
            std::this_thread::sleep_for(50ms);
        }
        for (const auto& w : placed) EXPECT_EQ(where(w), w.on_monitor) << "the window on " << w.monitor;

        const auto& glasses = monitors.at(kGlasses);
        const std::string geometry_file = (env.root() / "geometry.txt").string();
        const std::string wanted = "X=" + std::to_string(glasses.x) + "\nY=" + std::to_string(glasses.y) +
                                   "\nWIDTH=1920\nHEIGHT=1080";
        std::string geometry;
        for (int i = 0; i < 200 && geometry.find(wanted) == std::string::npos; ++i) {
            x.run("xdotool search --name 'NuvikXR ArSpace' getwindowgeometry --shell > " + geometry_file);
            geometry = skydeck::testing::read_text(geometry_file);
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_NE(geometry.find(wanted), std::string::npos) << "the renderer's window: " << geometry;

        std::int64_t right = 0, bottom = 0;
        for (const auto& [name, m] : monitors) {
            right = std::max(right, std::int64_t{m.x} + m.width);
            bottom = std::max(bottom, std::int64_t{m.y} + m.height);
        }
        const std::string size = testsupport::output_of(x, "xrandr | head -1");
        EXPECT_NE(size.find("current " + std::to_string(right) + " x " + std::to_string(bottom)),
                  std::string::npos)
            << size;
        const auto now_dpi = screen_dpi();
        EXPECT_NEAR(now_dpi.first, dpi.first, 0.5);
        EXPECT_NEAR(now_dpi.second, dpi.second, 0.5);

        std::map<std::uint32_t, Point> server;
        for (const auto& [name, m] : monitors) server[m.id] = {m.x, m.y};
        EXPECT_EQ(reported_positions(p.output()), server) << p.output();
    }

    struct Placed {
        std::string monitor;
        testsupport::XWindowId window;
        Point on_monitor;  // its corner's place on the monitor
    };

    testsupport::TempEnv env;
    testsupport::XServer x{{.kind = testsupport::XServer::Kind::XorgDummy}};
    std::optional<testsupport::WindowManager> wm;
    testsupport::TopLevelWindows windows;
    std::vector<Placed> placed;
    std::pair<double, double> dpi;
};

TEST_P(LaunchOnFiveMonitors, WindowsStayOnTheirMonitors) {
    const Launch& launch = GetParam().launch;
    RendererProgram p = start();
    ASSERT_TRUE(reported(p, 5)) << p.output();
    EXPECT_NE(p.output().find("Display positions set result: true"), std::string::npos) << p.output();
    ASSERT_NE(p.read_until("Setting borderless", 60s).find("Setting borderless"), std::string::npos)
        << p.output();
    expect_desktop(p, launch.launched);

    // What the primary shows now: the window that was on it, where it was (kept for a look).
    const auto shot = testsupport::take_root_shot(x, env.root() / "root.ppm");
    const auto primary = monitors_by_name().at("DUMMY0");
    x.run("convert " + (env.root() / "root.ppm").string() + " -crop 1920x1080+" + std::to_string(primary.x) +
          "+" + std::to_string(primary.y) + " " +
          testsupport::artefact("display_sync_primary_" + name_of({GetParam(), 0}) + ".png"));
    x.run("convert " + (env.root() / "root.ppm").string() + " -resize 25% " +
          testsupport::artefact("display_sync_desktop_" + name_of({GetParam(), 0}) + ".png"));
    const Placed& on_primary = placed.front();
    ASSERT_EQ(on_primary.monitor, "DUMMY0");
    const testsupport::Rgb middle =
        shot.at(primary.x + on_primary.on_monitor.x + 200, primary.y + on_primary.on_monitor.y + 150);
    EXPECT_EQ(std::tie(middle.r, middle.g, middle.b), std::make_tuple(0xd0, 0x30, 0x30))
        << "the primary shows " << middle.r << ", " << middle.g << ", " << middle.b;

    // The sync key once more, pressed with the renderer's window in front (and, without a
    // window manager, the pointer over it).
    const auto glasses = monitors_by_name().at(kGlasses);
    if (wm) x.run("xdotool search --name 'NuvikXR ArSpace' windowactivate --sync");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, glasses.x + 960, glasses.y + 540, CurrentTime);
    XSync(display, False);
    const KeyCode sync_key = XKeysymToKeycode(display, XK_p);
    XTestFakeKeyEvent(display, sync_key, True, CurrentTime);
    XTestFakeKeyEvent(display, sync_key, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    ASSERT_TRUE(reported(p, 10)) << p.output();
    expect_desktop(p, launch.synced_again.empty() ? launch.launched : launch.synced_again);
}

INSTANTIATE_TEST_SUITE_P(DisplaySync, LaunchOnFiveMonitors,
                         ::testing::Values(Case{kLaunches[0], false}, Case{kLaunches[0], true},
                                           Case{kLaunches[1], false}, Case{kLaunches[1], true},
                                           Case{kLaunches[2], false}, Case{kLaunches[2], true}),
                         name_of);

}  // namespace
