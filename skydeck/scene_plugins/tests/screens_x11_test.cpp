// On a real X server with several monitors (Xorg with the dummy driver): the desktop follows the
// screens' arrangement through RandR, and a click on a screen moves the real pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include "base/out.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "engine/camera.hpp"
#include "engine/engine.hpp"
#include "engine/window.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "skydeck/scene_plugins/screens/display_sync.hpp"
#include "skydeck/scene_plugins/screens/pointer.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"
#include "x_pointer.hpp"

namespace skydeck::screens {
namespace {

using namespace std::chrono_literals;

// Two 1920 × 1080 outputs side by side, DUMMY0 then DUMMY1.
class TwoMonitors : public testing::Test {
  protected:
    void SetUp() override {
        if (!server.ok()) GTEST_SKIP() << server.error();
        ASSERT_EQ(server.run("xrandr --addmode DUMMY1 1920x1080 && xrandr --output DUMMY1 --mode 1920x1080 "
                             "--right-of DUMMY0"),
                  0);
        monitors = common_qov::all_monitors();
        ASSERT_EQ(monitors.size(), 2u);
        ASSERT_EQ(monitors[0].name, "DUMMY0");
        ASSERT_EQ(monitors[1].x, 1920);
    }

    const records::RenderingWindow& monitor(const char* name) const {
        for (const auto& m : monitors)
            if (m.name == name) return m;
        throw std::runtime_error(name);
    }
    glm::ivec2 position_now(const char* name) const {
        for (const auto& m : common_qov::all_monitors())
            if (m.name == name) return {m.x, m.y};
        return {-1, -1};
    }

    testsupport::XServer server{{.kind = testsupport::XServer::Kind::XorgDummy}};
    std::vector<records::RenderingWindow> monitors;
};

TEST_F(TwoMonitors, SyncSwapsMonitorsShownTheOtherWayRound) {
    base::out::CaptureLines lines;
    std::vector<ScreenPosition> screens{{monitor("DUMMY1").id, 0.0f, 0.0f},
                                        {monitor("DUMMY0").id, 6.2f, 0.0f}};
    EXPECT_EQ(sync_display_positions(screens, common_qov::platform_monitor_system()),
              std::optional<bool>(true));
    EXPECT_EQ(position_now("DUMMY1"), glm::ivec2(0, 0));
    EXPECT_EQ(position_now("DUMMY0"), glm::ivec2(1920, 0));
}

TEST_F(TwoMonitors, SyncStacksARowAboveAnother) {
    base::out::CaptureLines lines;
    std::vector<ScreenPosition> screens{{monitor("DUMMY1").id, 0.0f, -3.425f},
                                        {monitor("DUMMY0").id, 0.0f, 0.0f}};
    EXPECT_EQ(sync_display_positions(screens, common_qov::platform_monitor_system()),
              std::optional<bool>(true));
    // Asked for (0, -1080) and (0, 0); X has no negative coordinates, so the pair moves down.
    EXPECT_EQ(position_now("DUMMY0"), glm::ivec2(0, 0));
    EXPECT_EQ(position_now("DUMMY1"), glm::ivec2(0, 1080));
}

// A screen of DUMMY1 at the origin seen by a camera at (0, 0, 5) through a 1000 × 500 window;
// clicks go through the platform's input injection.
TEST_F(TwoMonitors, ClickOnAMonitorScreenMovesThePointerThere) {
    engine::World world;
    auto& meshes = world.insert_resource(engine::Assets<engine::Mesh>{});
    engine::Window w;
    w.resolution.set_physical(1000, 500);
    const engine::Entity window = world.spawn(w, engine::PrimaryWindow{});
    world.spawn(engine::Camera{}, engine::Camera3d{}, engine::PerspectiveProjection{},
                engine::GlobalTransform{engine::Transform::from_xyz(0.0f, 0.0f, 5.0f).compute_matrix()});
    data::VideoRendererInfo info;
    info.rendering_window = monitor("DUMMY1");
    info.mesh = meshes.add(data::create_curved_screen_mesh(6.0f, 3.375f, 0.0f));
    engine::Transform at;
    at.rotation = kScreenRotation;
    const engine::Entity screen =
        world.spawn(info, screens::VideoRenderer{}, engine::GlobalTransform{at.compute_matrix()});
    world.observe(screen, pointer_click);
    auto click = [&](glm::vec2 location) {
        world.trigger_targets(
            engine::Pointer<engine::Click>{screen, window, location, {}, {base::MouseKey{}, 50ms}}, screen);
    };

    base::out::CaptureLines lines;
    click({500.0f, 250.0f});
    // The middle of the monitor exactly: the hit is rounded to the nearest pixel.
    const glm::ivec2 middle = pointer_position();
    EXPECT_EQ(middle.x, 1920 + 960);
    EXPECT_EQ(middle.y, 540);

    // Half way to the window's right edge: 5 × tan(22.5°) × 2 × 0.5 to the right of the middle.
    click({750.0f, 250.0f});
    const float u = (5.0f * std::tan(0.392699f) + 3.0f) / 6.0f;
    const glm::ivec2 now = pointer_position();
    EXPECT_NEAR(now.x, 1920 + u * 1920, 2);
    EXPECT_NEAR(now.y, 540, 1);
}

// A screen of a picked window, `size` pixels shown 4 units wide at the origin, seen by a camera at
// (0, 0, 5) through a 1000 × 500 window; clicks on it go through the platform's input posting.
struct WindowScreen {
    engine::World world;
    engine::Entity window, screen;

    WindowScreen(std::uint32_t id, glm::uvec2 size) {
        auto& meshes = world.insert_resource(engine::Assets<engine::Mesh>{});
        engine::Window w;
        w.resolution.set_physical(1000, 500);
        window = world.spawn(w, engine::PrimaryWindow{});
        world.spawn(engine::Camera{}, engine::Camera3d{}, engine::PerspectiveProjection{},
                    engine::GlobalTransform{engine::Transform::from_xyz(0.0f, 0.0f, 5.0f).compute_matrix()});
        data::VideoRendererInfo info;
        info.rendering_window.id = id;
        info.rendering_window.width = size.x;
        info.rendering_window.height = size.y;
        info.rendering_window.window_type = records::RenderingWindowType::picked_target(true);
        info.mesh = meshes.add(data::create_curved_screen_mesh(
            4.0f, 4.0f * static_cast<float>(size.y) / static_cast<float>(size.x), 0.0f));
        engine::Transform at;
        at.rotation = kScreenRotation;
        screen = world.spawn(info, screens::VideoRenderer{}, engine::GlobalTransform{at.compute_matrix()});
        world.observe(screen, pointer_click);
    }
    // A 50 ms click of the renderer's pointer at `location` of its window.
    void click(glm::vec2 location) {
        world.trigger_targets(
            engine::Pointer<engine::Click>{screen, window, location, {}, {base::MouseKey{}, 50ms}}, screen);
    }
};

// A screen of a picked window: a click posts a left press and release to that window, at the
// clicked pixel of its picture.
TEST_F(TwoMonitors, ClickOnAWindowScreenReachesThatWindow) {
    XClickTarget target(400, 300);
    ASSERT_TRUE(target.ok());
    WindowScreen shown(target.id(), {400, 300});
    base::out::CaptureLines lines;
    // A quarter of the way up from the screen's middle: the picture's row 75 of 300.
    const float up = 0.75f / (5.0f * std::tan(0.392699f)) * 250.0f;  // 0.75 units above the middle
    shown.click({500.0f, 250.0f - up});
    auto got = target.events(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].press);
    EXPECT_FALSE(got[1].press);
    for (const auto& e : got) {
        EXPECT_EQ(e.button, 1u);
        EXPECT_NEAR(e.x, 200, 1);
        EXPECT_NEAR(e.y, 75, 1);
    }
}

// A Tk button filling a window of 300 × 200, whose command prints how often it ran; a line now
// and then tells that Tk has handled what came before it.
constexpr const char* kTkButton = R"(import tkinter as tk
root = tk.Tk()
root.geometry("300x200+100+100")
count = 0
def pressed():
    global count
    count += 1
    print("pressed", count, flush=True)
def tick():
    print("tick", flush=True)
    root.after(50, tick)
button = tk.Button(root, text="Press me", command=pressed)
button.pack(fill="both", expand=True)
button.wait_visibility()
root.update()
print("window", int(root.wm_frame(), 16), flush=True)
tick()
root.mainloop()
)";

// Two ticks after the output so far: Tk has handled everything sent to it before.
bool tk_caught_up(testsupport::ChildProcess& tk) {
    const std::size_t from = tk.output().size();
    const auto ticks = [&] {
        const std::string& out = tk.output();
        std::size_t n = 0;
        for (auto at = out.find("tick\n", from); at != std::string::npos; at = out.find("tick\n", at + 1))
            ++n;
        return n;
    };
    for (const auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
        if (ticks() >= 2) return true;
    return false;
}

// A click on the screen of a Tk window presses its button, once per click: toolkits take a press
// only from a pointer that entered the button, and the posted click comes as the pointer's would.
TEST_F(TwoMonitors, AClickOnATkButtonsScreenRunsItsCommandOncePerClick) {
    testsupport::TempEnv env;
    std::ofstream(env.root() / "button.py") << kTkButton;
    testsupport::ChildProcess tk("/usr/bin/python3", {(env.root() / "button.py").string()});
    const std::string& started = tk.read_until("tick\n", 30s);
    const auto at = started.find("window ");
    ASSERT_NE(at, std::string::npos) << started;
    WindowScreen shown(static_cast<std::uint32_t>(std::stoul(started.substr(at + 7))), {300, 200});
    base::out::CaptureLines lines;
    for (int click = 1; click <= 2; ++click) {
        shown.click({500.0f, 250.0f});  // the middle of the picture
        ASSERT_TRUE(tk_caught_up(tk)) << tk.output();
        const std::string& out = tk.output();
        EXPECT_NE(out.find("pressed " + std::to_string(click) + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("pressed " + std::to_string(click + 1)), std::string::npos) << out;
    }
}

// The rendering window manager on its own, capturing nothing, with the desktop's real monitors:
// a grid request ends with the desktop following it.
TEST_F(TwoMonitors, AGridArrangementMovesTheRealMonitors) {
    base::out::CaptureLines lines;
    engine::App app;
    app.insert_resource(engine::ManualClock{16ms, {}});
    ScreenCapture capture;
    capture.backend.list_targets = [] { return std::vector<vidra::CaptureTarget>{}; };
    capture.backend.build_capturer =
        [](const vidra::CaptureOptions&) -> base::Result<vidra::Capturer, vidra::CaptureError> {
        return base::make_unexpected(vidra::CaptureError::NotSupported);
    };
    capture.frame_size = [](const records::RenderingWindow&) { return std::optional<vidra::FrameSize>{}; };
    app.insert_resource(std::move(capture));
    app.insert_resource(data::AppState{});
    app.add_plugins(RenderingWindowManagerPlugin{});

    // DUMMY1 first: it goes left in the space, so it goes left on the desktop.
    app.world().trigger(data::ActivateFixedDisplaySetupTrigger{{monitor("DUMMY1"), monitor("DUMMY0")}, 1, 2});
    app.world().flush();
    EXPECT_TRUE(lines.contains("Display positions set result: true"));
    EXPECT_EQ(position_now("DUMMY1"), glm::ivec2(0, 0));
    EXPECT_EQ(position_now("DUMMY0"), glm::ivec2(1920, 0));
}

}  // namespace
}  // namespace skydeck::screens
