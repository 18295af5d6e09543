// The window shell with the renderer's monitor list on Xorg with the dummy driver: windows
// placed on its monitors, monitors that come and go while it runs, and the renderer itself
// following a monitor unplugged and plugged in again through RandR's events, without asking
// the server to probe its outputs while nothing changes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/local_socket.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "engine/testing/desktop_fixture.hpp"
#include "jsonio/jsonio.hpp"
#include "program.hpp"
#include "records/cli_args.hpp"
#include "skydeck/main/startup.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "testsupport/desktop_windows.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/randr.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {
using namespace engine;
using namespace engine::test;
using namespace std::chrono_literals;

struct Ppm {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    glm::u8vec4 at(std::uint32_t x, std::uint32_t y) const {
        std::size_t i = (std::size_t{y} * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2], 255};
    }
};
std::optional<Ppm> read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned max = 0;
    Ppm p;
    in >> magic >> p.width >> p.height >> max;
    if (magic != "P6" || max != 255) return std::nullopt;
    in.get();
    p.rgb.resize(std::size_t{p.width} * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    if (!in) return std::nullopt;
    return p;
}

std::vector<Monitor> monitors_of(World& world) {
    std::vector<Monitor> out;
    for (const Monitor& m : Query<const Monitor&>(world)) out.push_back(m);
    return out;
}

// Without a window manager and with one (openbox).
class ThreeMonitors : public ::testing::TestWithParam<bool> {};

TEST_P(ThreeMonitors, WindowOnTheSecondGoesBorderlessFullScreenThere) {
    Desktop d({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!d.server->ok()) GTEST_SKIP() << d.server->error();
    d.monitor_list = skydeck::desktop_monitors().list;
    std::optional<testsupport::WindowManager> wm;
    if (GetParam()) {
        wm.emplace(*d.server);
        ASSERT_TRUE(wm->managing()) << "openbox never took the screen";
    }
    ASSERT_EQ(
        d.server->run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"
            " && xrandr --addmode DUMMY2 1920x1080 && xrandr --output DUMMY2 --mode 1920x1080 --below "
            "DUMMY0"),
        0);
    engine::Window window;
    window.title = "on the second monitor";
    window.position = WindowPosition::centered(MonitorSelection::at_index(1));
    window.resolution.set_physical(800, 600);
    ASSERT_TRUE(d.open(window));
    d.world().insert_resource(ClearColor{{1, 0, 1, 1}});
    d.settle();

    std::vector<Monitor> monitors = monitors_of(d.world());
    ASSERT_EQ(monitors.size(), 3u);
    const Monitor second = monitors[1];
    EXPECT_EQ(second.physical_position, glm::ivec2(1920, 0));
    EXPECT_EQ(second.physical_size, glm::uvec2(1920, 1080));
    EXPECT_NE(second.native_id, monitors[0].native_id);
    EXPECT_EQ(second.refresh_rate_millihertz.value_or(0) / 1000, 60u);

    // Window managers place a window by its frame: then the centre is off by the border.
    glm::ivec2 at = d.shell().window_position(d.shell_id());
    glm::ivec2 centred{1920 + (1920 - 800) / 2, (1080 - 600) / 2};
    EXPECT_LE(std::abs(at.x - centred.x), GetParam() ? 30 : 0) << at.x;
    EXPECT_LE(std::abs(at.y - centred.y), GetParam() ? 30 : 0) << at.y;

    d.window().mode = WindowMode::borderless_fullscreen(MonitorSelection::at_index(1));
    for (int i = 0; i < 100 && (d.renderer().swapchain_extent() != glm::uvec2(1920, 1080) ||
                                d.shell().window_position(d.shell_id()) != glm::ivec2(1920, 0));
         ++i) {
        d.app->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 3; ++i) d.app->update();
    EXPECT_EQ(d.shell().window_position(d.shell_id()), glm::ivec2(1920, 0));
    EXPECT_EQ(d.shell().window_size(d.shell_id()), glm::uvec2(1920, 1080));
    EXPECT_EQ(d.renderer().swapchain_extent(), glm::uvec2(1920, 1080));
    EXPECT_EQ(d.window().resolution.physical_width, 1920u);

    std::string shot = artefact(GetParam() ? "engine_three_monitors_wm.ppm" : "engine_three_monitors.ppm");
    ASSERT_EQ(d.server->run("import -window root -depth 8 " + shot), 0);
    auto root = read_ppm(shot);
    ASSERT_TRUE(root);
    ASSERT_GE(root->width, 3840u);
    const glm::u8vec4 magenta{255, 0, 255, 255};
    for (glm::uvec2 p : {glm::uvec2(1921, 1), glm::uvec2(2880, 540), glm::uvec2(3838, 1078)})
        EXPECT_TRUE(near(root->at(p.x, p.y), magenta))
            << p.x << "," << p.y << " " << text_of(root->at(p.x, p.y));
    for (glm::uvec2 p : {glm::uvec2(960, 540), glm::uvec2(960, 1620), glm::uvec2(1918, 540)})
        EXPECT_FALSE(near(root->at(p.x, p.y), magenta)) << p.x << "," << p.y;

    // Back to a window of the size it had.
    d.window().mode = WindowMode::windowed();
    for (int i = 0; i < 100 && d.renderer().swapchain_extent() != glm::uvec2(800, 600); ++i) {
        d.app->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 3; ++i) d.app->update();  // the size event reaches the component
    EXPECT_EQ(d.shell().window_size(d.shell_id()), glm::uvec2(800, 600));
    EXPECT_EQ(d.window().resolution.physical_width, 800u);
}

INSTANTIATE_TEST_SUITE_P(DesktopShell, ThreeMonitors, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "openbox" : "no_window_manager";
                         });

TEST(DesktopShell, MonitorsComeAndGoAtRunTime) {
    Desktop d({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!d.server->ok()) GTEST_SKIP() << d.server->error();
    d.monitor_list = skydeck::desktop_monitors().list;
    ASSERT_TRUE(d.open(window_at({0, 0}, 320, 240)));
    d.app->update();
    ASSERT_EQ(monitors_of(d.world()).size(), 1u);
    EXPECT_EQ((Query<Entity, With<PrimaryMonitor>>(d.world()).count()), 1u);

    ASSERT_EQ(
        d.server->run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"),
        0);
    auto wait_for = [&](std::size_t n) {
        for (int i = 0; i < 200 && monitors_of(d.world()).size() != n; ++i) {
            d.app->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return monitors_of(d.world()).size();
    };
    ASSERT_EQ(wait_for(2), 2u);
    EXPECT_EQ(monitors_of(d.world())[1].physical_position, glm::ivec2(1920, 0));
    ASSERT_EQ(d.server->run("xrandr --output DUMMY1 --off"), 0);
    EXPECT_EQ(wait_for(1), 1u);
}

// The screen-resources requests of every client of the server, counted as the server receives
// them (XRecord, on two connections of the test's own).
class ResourcesRequests {
  public:
    ResourcesRequests() {
        control_ = XOpenDisplay(nullptr);
        data_ = XOpenDisplay(nullptr);
        int event_base = 0, error_base = 0;
        if (!control_ || !data_ || !XQueryExtension(control_, "RANDR", &randr_, &event_base, &error_base))
            return;
        XRecordRange* range = XRecordAllocRange();
        range->ext_requests.ext_major = {static_cast<unsigned char>(randr_),
                                         static_cast<unsigned char>(randr_)};
        range->ext_requests.ext_minor = {X_RRGetScreenResources, X_RRGetScreenResourcesCurrent};
        XRecordClientSpec clients = XRecordAllClients;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control_, False);
        if (context_ == 0) return;
        thread_ = std::thread([this] {
            XRecordEnableContext(data_, context_, &ResourcesRequests::seen, reinterpret_cast<XPointer>(this));
        });
        // Recording once the server has started the context (the first reply is its start).
        for (int i = 0; i < 1000 && !started_; ++i) std::this_thread::sleep_for(10ms);
    }
    ~ResourcesRequests() {
        if (thread_.joinable()) {
            XRecordDisableContext(control_, context_);
            XSync(control_, False);
            thread_.join();
        }
        if (context_ != 0) XRecordFreeContext(control_, context_);
        if (data_) XCloseDisplay(data_);
        if (control_) XCloseDisplay(control_);
    }
    bool recording() const { return started_; }
    // XRRGetScreenResources: the server probes every output.
    int probing() const { return probing_; }
    int current() const { return current_; }

  private:
    static void seen(XPointer self_pointer, XRecordInterceptData* data) {
        auto* self = reinterpret_cast<ResourcesRequests*>(self_pointer);
        if (data->category == XRecordStartOfData) self->started_ = true;
        if (data->category == XRecordFromClient && data->data_len > 0) {
            const unsigned char minor = data->data[1];
            if (minor == X_RRGetScreenResources) ++self->probing_;
            if (minor == X_RRGetScreenResourcesCurrent) ++self->current_;
        }
        XRecordFreeData(data);
    }

    Display* control_ = nullptr;
    Display* data_ = nullptr;
    int randr_ = 0;
    XRecordContext context_ = 0;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<int> probing_{0};
    std::atomic<int> current_{0};
};

std::size_t lines_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The glasses' monitor unplugged and plugged in again while the renderer runs: its window goes
// and comes back, and in between, while nothing changes, nobody makes the server probe. The
// renderer paces its frames at 16 ms or more, so 60 of them outlast any reading on a timer of
// half a second.
TEST(RendererMonitors, FollowsAMonitorUnpluggedAndPluggedInAgainWithoutProbingMeanwhile) {
    testsupport::TempEnv env;
    testsupport::XServer x({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!x.ok()) GTEST_SKIP() << x.error();
    ASSERT_EQ(
        x.run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"),
        0);
    std::optional<records::RenderingWindow> glasses;
    for (const auto& m : common_qov::all_monitors())
        if (m.x == 1920 && m.y == 0) glasses = m;
    ASSERT_TRUE(glasses);
    ResourcesRequests requests;
    ASSERT_TRUE(requests.recording());

    auto name = base::LocalSocketName::resolve("nuvikxr.sock");
    ASSERT_TRUE(name);
    auto listener = base::LocalSocketListener::bind(*name);
    ASSERT_TRUE(listener) << listener.error().message;
    records::CliArgs cli;
    cli.monitor = glasses;
    const auto trace = env.root() / "frames.txt";
    ::setenv("SKYDECK_FRAME_TRACE", trace.c_str(), 1);
    skydeck::testing::RendererProgram p({"--json", jsonio::to_json(cli), "--use-vulkan", "true"}, env.root());
    ::unsetenv("SKYDECK_FRAME_TRACE");
    ASSERT_NE(p.read_until("Setting borderless", 60s).find("Setting borderless"), std::string::npos)
        << p.output();

    // Until `n` more frames were presented (a bound of a minute catches a renderer that stopped).
    auto frames = [&](std::size_t n) {
        const std::size_t until = lines_in(trace) + n;
        for (int i = 0; i < 6000 && lines_in(trace) < until; ++i) std::this_thread::sleep_for(10ms);
        return lines_in(trace) >= until;
    };
    auto quiet_for_60_frames = [&] {
        const int before = requests.probing();
        EXPECT_TRUE(frames(60));
        return requests.probing() - before;
    };
    ASSERT_TRUE(frames(1));
    EXPECT_EQ(quiet_for_60_frames(), 0) << "the monitors are probed while nothing changes";

    ASSERT_EQ(x.run("xrandr --output DUMMY1 --off"), 0);
    EXPECT_NE(p.read_until("Removing Window", 30s).find("Removing Window"), std::string::npos) << p.output();
    ASSERT_EQ(x.run("xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"), 0);
    for (int i = 0; i < 300 && count_of(p.output(), "Found Selected Monitor") < 2; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_of(p.output(), "Found Selected Monitor"), 2u) << p.output();
    // Back in borderless full screen on it.
    for (int i = 0; i < 300 && count_of(p.output(), "Setting borderless") < 2; ++i)
        std::this_thread::sleep_for(100ms);
    std::string geometry;
    const auto geometry_file = env.root() / "geometry.txt";
    for (int i = 0; i < 100 && geometry.find("X=1920\nY=0\nWIDTH=1920\nHEIGHT=1080") == std::string::npos;
         ++i) {
        x.run("xdotool search --name 'NuvikXR ArSpace' getwindowgeometry --shell > " +
              geometry_file.string());
        geometry = skydeck::testing::read_text(geometry_file);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(geometry.find("X=1920\nY=0\nWIDTH=1920\nHEIGHT=1080"), std::string::npos) << geometry;
    (void)testsupport::take_root_shot(x, artefact("renderer_monitor_plugged_in_again.ppm"));
    EXPECT_EQ(quiet_for_60_frames(), 0) << "the monitors are probed while nothing changes";

    ::kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

// A click on a monitor's screen and the sync of the desktop's monitors to the screens (the P key)
// both run on the frame thread: they read the monitor list the watch keeps and change the
// display settings without once making the server probe its outputs.
TEST(RendererMonitors, AClickAndADisplaySyncNeverMakeTheServerProbe) {
    testsupport::TempEnv env;
    testsupport::XServer x({.kind = testsupport::XServer::Kind::XorgDummy});
    if (!x.ok()) GTEST_SKIP() << x.error();
    ASSERT_EQ(
        x.run(
            "xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0"),
        0);
    records::CliArgs cli;
    cli.initial_rendering_monitors = common_qov::all_monitors();
    ASSERT_EQ(cli.initial_rendering_monitors.size(), 2u);
    skydeck::testing::RendererProgram p({"--json", jsonio::to_json(cli), "--use-vulkan", "true"}, env.root());
    for (int i = 0; i < 600 && count_of(p.output(), "Started screen capture for monitor: ") < 2; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(p.read_until("Pipelines is ready", 60s).find("Pipelines is ready"), std::string::npos)
        << p.output();
    // The window's middle shows the first screen's.
    const std::string geometry = skydeck::testing::window_moved_to_origin(x, env.root() / "geometry.txt");
    const int width = skydeck::testing::value_of(geometry, "WIDTH"),
              height = skydeck::testing::value_of(geometry, "HEIGHT");
    ASSERT_GT(width, 0) << geometry;

    ResourcesRequests requests;
    ASSERT_TRUE(requests.recording());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, width / 2, height / 2, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    EXPECT_NE(p.read_until("Screen Hit", 60s).find("Screen Hit"), std::string::npos) << p.output();
    // The pointer stays over the window, which takes the key.
    const KeyCode sync_key = XKeysymToKeycode(display, XK_p);
    XTestFakeKeyEvent(display, sync_key, True, CurrentTime);
    XTestFakeKeyEvent(display, sync_key, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    EXPECT_NE(
        p.read_until("Display positions set result: true", 60s).find("Display positions set result: true"),
        std::string::npos)
        << p.output();
    for (int i = 0; i < 300 && count_of(p.output(), "Display position: ") < 2; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count_of(p.output(), "Display position: "), 2u) << p.output();
    EXPECT_EQ(requests.probing(), 0) << "the server was made to probe its outputs";

    ::kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
