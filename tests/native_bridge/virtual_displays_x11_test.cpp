// Virtual displays made by the real library through the app's side of the bridge, each test on
// a private X server: Xorg with the dummy driver (a free output, or every output in use), and
// Xvfb, where none can be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/out.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "common_qov/display_positions.hpp"
#include "real_lib.hpp"
#include "testsupport/randr_state.hpp"
#include "testsupport/x_server.hpp"
#include "vidra/targets.hpp"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace {

using namespace nuvikcore_test;
using testsupport::monitors_in_pixels;
using testsupport::output_of;
using testsupport::screen_state;
using testsupport::without_dummy_connection;
using Kind = testsupport::XServer::Kind;

// What the library writes on standard error (its log) while it lives.
class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
        return text;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

VirtualDisplayConfig config(std::uint32_t width, std::uint32_t height, std::uint32_t rate, std::string name) {
    return VirtualDisplayConfig{width, height, 110, false, rate, std::move(name)};
}

const RenderingWindow* listed(const std::vector<RenderingWindow>& windows, std::uint32_t id) {
    auto it =
        std::find_if(windows.begin(), windows.end(), [&](const RenderingWindow& w) { return w.id == id; });
    return it == windows.end() ? nullptr : &*it;
}

double refresh_of(const RenderingWindow& window) {
    const auto& type = window.window_type;
    return type.kind == RenderingWindowType::Kind::Display ? type.refresh_rate : -1.0;
}

// The same monitor for the renderer (its monitor list) and for the capture library.
void expect_renderer_and_capture_see(std::uint32_t id, std::uint32_t width, std::uint32_t height) {
    auto renderer = common_qov::all_monitors();
    auto it = std::find_if(renderer.begin(), renderer.end(), [&](const auto& w) { return w.id == id; });
    ASSERT_NE(it, renderer.end()) << "the renderer's monitor list lacks " << id;
    EXPECT_EQ(it->width, width);
    auto targets = vidra::list_targets();
    auto target = std::find_if(targets.begin(), targets.end(), [&](const vidra::CaptureTarget& t) {
        return t.kind == vidra::TargetKind::Display && t.id == id;
    });
    ASSERT_NE(target, targets.end()) << "the capture library lists no monitor " << id;
    EXPECT_EQ(target->size, (std::pair<std::uint32_t, std::uint32_t>{width, height}));
}

TEST_F(RealLib, OnFreeOutputsDisplaysAreMonitorsOfEveryListAndGoWithoutATrace) {
    testsupport::XServer x({Kind::XorgDummy, 1920, 1080, true});
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string before = screen_state(x);
    auto displays = wait(VirtualDisplay::newInstance(api()));
    EXPECT_TRUE(wait(displays.checkDriverInstalled()));
    EXPECT_TRUE(wait(displays.getVirtualDisplayIds()).empty());

    auto first = wait(displays.addVirtualDisplay(config(1920, 1080, 60, "Virtual Desktop 1")));
    ASSERT_TRUE(first.has_value());
    auto second = wait(displays.addVirtualDisplay(config(1280, 720, 144, "Virtual Desktop 2")));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    const std::string monitors = monitors_in_pixels(x);
    EXPECT_NE(monitors.find("1920x1080+1920+0  DUMMY1"), std::string::npos) << monitors;
    EXPECT_NE(monitors.find("1280x720+3840+0  DUMMY2"), std::string::npos) << monitors;

    auto windows = wait(common_monitor_handler::getRenderingWindows(api()));
    const auto* one = listed(windows, *first);
    const auto* two = listed(windows, *second);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->friendly_name, "Virtual Desktop 1");
    EXPECT_EQ(one->name, "DUMMY1");
    EXPECT_EQ(std::tie(one->x, one->y, one->width, one->height), std::make_tuple(1920, 0, 1920u, 1080u));
    EXPECT_EQ(refresh_of(*one), 60.0);
    EXPECT_EQ(two->friendly_name, "Virtual Desktop 2");
    EXPECT_EQ(std::tie(two->x, two->width, two->height), std::make_tuple(3840, 1280u, 720u));
    EXPECT_EQ(refresh_of(*two), 144.0);
    expect_renderer_and_capture_see(*first, 1920, 1080);
    auto ids = wait(displays.getVirtualDisplayIds());
    std::sort(ids.begin(), ids.end());
    auto made = std::vector<std::uint32_t>{*first, *second};
    std::sort(made.begin(), made.end());
    EXPECT_EQ(ids, made);

    // The same name again is refused; what exists stays.
    EXPECT_FALSE(wait(displays.addVirtualDisplay(config(800, 600, 60, "Virtual Desktop 1"))).has_value());

    // One goes; the other keeps its place, and the screen still holds it.
    wait(displays.removeVirtualDisplay(*first));
    EXPECT_EQ(wait(displays.getVirtualDisplayIds()), std::vector<std::uint32_t>{*second});
    EXPECT_EQ(listed(wait(common_monitor_handler::getRenderingWindows(api())), *first), nullptr);
    EXPECT_NE(output_of(x, "xrandr").find("current 5120 x 1080"), std::string::npos)
        << output_of(x, "xrandr");
    // A monitor this library did not make is not removed.
    const auto physical = windows.front().id;
    wait(displays.removeVirtualDisplay(physical));
    EXPECT_NE(listed(wait(common_monitor_handler::getRenderingWindows(api())), physical), nullptr);

    wait(displays.removeAllVirtualDisplays());
    EXPECT_TRUE(wait(displays.getVirtualDisplayIds()).empty());
    EXPECT_EQ(without_dummy_connection(screen_state(x)), without_dummy_connection(before));
    // With nothing to remove, "Remove All" still succeeds.
    wait(displays.removeAllVirtualDisplays());
}

TEST_F(RealLib, WithEveryOutputInUseADisplayIsAMonitorWithoutOutputOverAGrownScreen) {
    testsupport::XServer x({Kind::XorgDummyOutputsInUse, 1920, 1080, true});
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string before = screen_state(x);
    auto displays = wait(VirtualDisplay::newInstance(api()));
    EXPECT_TRUE(wait(displays.checkDriverInstalled()));

    auto id = wait(displays.addVirtualDisplay(config(1920, 1080, 60, "Virtual Desktop 1")));
    ASSERT_TRUE(id.has_value());
    EXPECT_NE(*id & 0x80000000u, 0u) << "an id that no output's XID can have";
    EXPECT_NE(output_of(x, "xrandr").find("current 3840 x 1080"), std::string::npos);
    const std::string monitors = monitors_in_pixels(x);
    EXPECT_NE(monitors.find("NuvikXR:Virtual Desktop 1 1920x1080+1920+0"), std::string::npos) << monitors;
    // Window managers and Xinerama clients see a head there.
    const std::string heads = output_of(x, "xdpyinfo -ext XINERAMA");
    EXPECT_NE(heads.find("1920x1080 @ 1920,0"), std::string::npos) << heads;

    auto windows = wait(common_monitor_handler::getRenderingWindows(api()));
    const auto* made = listed(windows, *id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->friendly_name, "Virtual Desktop 1");
    EXPECT_EQ(made->name, "NuvikXR:Virtual Desktop 1");
    EXPECT_EQ(std::tie(made->x, made->y, made->width, made->height), std::make_tuple(1920, 0, 1920u, 1080u));
    EXPECT_EQ(refresh_of(*made),
              60.0);  // the primary's (the clones run at 85 Hz): it scans out nothing itself
    expect_renderer_and_capture_see(*id, 1920, 1080);
    // The id holds across listings.
    EXPECT_NE(listed(wait(common_monitor_handler::getRenderingWindows(api())), *id), nullptr);
    EXPECT_EQ(wait(displays.getVirtualDisplayIds()), std::vector<std::uint32_t>{*id});

    wait(displays.removeVirtualDisplay(*id));
    EXPECT_TRUE(wait(displays.getVirtualDisplayIds()).empty());
    EXPECT_EQ(screen_state(x), before);
}

// The screen's width and height in pixels and its dpi across and down, from a connection
// opened now.
struct ScreenMeasure {
    int width = 0, height = 0;
    double dpi_across = 0, dpi_down = 0;
};
ScreenMeasure screen_now() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return {};
    const int s = DefaultScreen(display);
    const ScreenMeasure measure{DisplayWidth(display, s), DisplayHeight(display, s),
                                25.4 * DisplayWidth(display, s) / DisplayWidthMM(display, s),
                                25.4 * DisplayHeight(display, s) / DisplayHeightMM(display, s)};
    XCloseDisplay(display);
    return measure;
}

// The right and bottom edges of the monitors that are listed now.
std::pair<int, int> extent_of_monitors() {
    int right = 0, bottom = 0;
    for (const auto& m : common_qov::all_monitors()) {
        right = std::max(right, m.x + static_cast<int>(m.width));
        bottom = std::max(bottom, m.y + static_cast<int>(m.height));
    }
    return {right, bottom};
}

// The user's monitors, displays of the library's, a launch that moves them (the positions as the
// renderer's sync asks for them), then the displays removed, the last one made and then all: each
// time the screen is as large as what remains and keeps the dpi it had.
struct LaunchThenRemoval {
    const char* name;
    const char* desktop;  // xrandr's commands
    int made;             // displays of the library's, 1920 x 1080 each, to the right of the rest
    std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> launch;
    std::pair<int, int> remains;  // the extent of what remains at the end
};

TEST_F(RealLib, AfterALaunchMovedTheMonitorsRemovalsLeaveTheScreenItsSizeAndDpi) {
    const LaunchThenRemoval cases[] = {
        // Three monitors and a RandR 1.5 monitor of the user's; a 2 x 2 grid of two of theirs over
        // the library's two: its first row above the desktop's top, the glasses' monitor
        // (DUMMY2) and their own one kept left of the grid. What remains stays under the row.
        {"a grid of two rows",
         "xrandr --fb 7680x1080 && for i in 1 2; do xrandr --addmode DUMMY$i 1920x1080 && "
         "xrandr --output DUMMY$i --mode 1920x1080 --pos $((i * 1920))x0; done && "
         "xrandr --setmonitor Side 1920/508x1080/286+5760+0 none",
         2,
         {{"DUMMY0", {7680, -1080}},
          {"DUMMY1", {9600, -1080}},
          {"DUMMY3", {7680, 0}},
          {"DUMMY4", {9600, 0}},
          {"DUMMY2", {3840, 0}},
          {"Side", {5760, 0}}},
         {7680, 2160}},
        // A gap between the user's two monitors that the launch closes: the screen ends up
        // smaller than before the library first grew it.
        {"a gap closed",
         "xrandr --fb 5760x1080 && xrandr --addmode DUMMY1 1920x1080 && "
         "xrandr --output DUMMY1 --mode 1920x1080 --pos 3840x0",
         1,
         {{"DUMMY1", {1920, 0}}, {"DUMMY2", {3840, 0}}, {"DUMMY0", {0, 0}}},
         {3840, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::XServer x({Kind::XorgDummy, 1920, 1080, true});
        ASSERT_TRUE(x.ok()) << x.error();
        ASSERT_EQ(x.run(c.desktop), 0);
        const ScreenMeasure before = screen_now();
        auto displays = wait(VirtualDisplay::newInstance(api()));
        std::optional<std::uint32_t> last;
        for (int i = 1; i <= c.made; ++i) {
            const std::string name = "Virtual Desktop " + std::to_string(i);
            last = wait(displays.addVirtualDisplay(config(1920, 1080, 60, name)));
            ASSERT_TRUE(last);
        }

        std::map<std::string, records::RenderingWindow> named;
        for (const auto& m : common_qov::all_monitors()) named[m.name] = m;
        common_qov::DisplayPositionRequest launch;
        for (const auto& [name, position] : c.launch)
            launch[common_qov::display_finder_from_rendering_window(named.at(name))] = position;
        {
            base::out::CaptureLines quiet;
            ASSERT_TRUE(common_qov::apply_display_positions(launch));
        }

        auto expect_fitted = [&](const char* after) {
            SCOPED_TRACE(after);
            const ScreenMeasure now = screen_now();
            EXPECT_EQ(std::make_pair(now.width, now.height), extent_of_monitors());
            EXPECT_NEAR(now.dpi_across, before.dpi_across, 0.5);
            EXPECT_NEAR(now.dpi_down, before.dpi_down, 0.5);
        };
        expect_fitted("the launch");
        wait(displays.removeVirtualDisplay(*last));
        expect_fitted("one removed");
        wait(displays.removeAllVirtualDisplays());
        EXPECT_TRUE(wait(displays.getVirtualDisplayIds()).empty());
        expect_fitted("all removed");
        EXPECT_EQ(extent_of_monitors(), c.remains);
    }
}

TEST_F(RealLib, OnXvfbNoDisplayCanBeMadeAndNothingIsTouched) {
    testsupport::XServer x({Kind::Xvfb, 1920, 1080, true});
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string before = screen_state(x);
    auto displays = wait(VirtualDisplay::newInstance(api()));
    EXPECT_FALSE(wait(displays.checkDriverInstalled()));
    StderrCapture log;
    EXPECT_FALSE(wait(displays.addVirtualDisplay(config(1920, 1080, 60, "Virtual Desktop 1"))).has_value());
    wait(displays.removeAllVirtualDisplays());
    EXPECT_TRUE(wait(displays.getVirtualDisplayIds()).empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("the screen would have to grow to 3840 x 1080"), std::string::npos) << text;
    EXPECT_EQ(screen_state(x), before);
}

TEST_F(RealLib, ConfigsThatCannotBeMadeMakeNothingAndTheLogSaysWhy) {
    testsupport::XServer x({Kind::XorgDummy, 1920, 1080, true});
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string before = screen_state(x);
    auto displays = wait(VirtualDisplay::newInstance(api()));
    struct Case {
        VirtualDisplayConfig config;
        const char* said;
    } cases[] = {
        {config(0, 1080, 60, "V"), "0 x 1080 pixels cannot be made"},
        {config(1920, 0xFFFFFFFFu, 60, "V"), "1920 x 4294967295 pixels cannot be made"},
        {config(1920, 1080, 0, "V"), "at 0 Hz cannot be made"},
        {config(1920, 1080, 60, ""), "needs a name"},
        {config(1920, 1080, 60, "Two\nlines"), "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        StderrCapture log;
        EXPECT_FALSE(wait(displays.addVirtualDisplay(c.config)).has_value());
        const std::string text = log.text();
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_EQ(screen_state(x), before);
    }
}

}  // namespace
