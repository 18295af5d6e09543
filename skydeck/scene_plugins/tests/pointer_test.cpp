#include "skydeck/scene_plugins/screens/pointer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/scripted_monitor_system.hpp"
#include "engine/camera.hpp"
#include "engine/window.hpp"
#include "records/testing/rendering_window.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/scene_plugins/resources.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"

namespace skydeck::screens {
namespace {

using namespace std::chrono_literals;

constexpr float kWidth = 6.0f, kHeight = 3.375f;

engine::GlobalTransform global(const engine::Transform& t) {
    return engine::GlobalTransform{t.compute_matrix()};
}

engine::Transform screen_at(glm::vec3 translation, float yaw = 0.0f, float scale = 1.0f) {
    engine::Transform t;
    t.translation = translation;
    t.rotation = kScreenRotation * glm::angleAxis(yaw, glm::vec3(0, 1, 0));
    t.scale = glm::vec3(scale);
    return t;
}

// A ray from the camera's start toward the screen's own point (x, y, z).
engine::Ray3d ray_to(const engine::Transform& screen, glm::vec3 local) {
    const glm::vec3 origin{0.0f, 0.0f, 5.0f};
    return engine::Ray3d{origin, glm::normalize(screen.transform_point(local) - origin)};
}

struct UvCase {
    const char* name;
    engine::Transform screen;
    float curvature;
    glm::vec3 local;  // the mesh point aimed at
    glm::vec2 uv;
};

// Printed as its name: the test's name is then the same in every run.
void PrintTo(const UvCase& c, std::ostream* out) {
    *out << c.name;
}

class MeshHitUvTest : public testing::TestWithParam<UvCase> {};

TEST_P(MeshHitUvTest, ReadsThePictureUnderThePointer) {
    const UvCase& c = GetParam();
    const engine::Mesh mesh = data::create_curved_screen_mesh(kWidth, kHeight, c.curvature);
    auto uv = mesh_hit_uv(ray_to(c.screen, c.local), mesh, global(c.screen));
    ASSERT_TRUE(uv.has_value());
    EXPECT_NEAR(uv->x, c.uv.x, 2e-3f);
    EXPECT_NEAR(uv->y, c.uv.y, 2e-3f);
}

// The curved mesh's column at u = 0.25 lies at t = -pi/4 of a half cylinder of radius 6/pi.
constexpr float kRadius = kWidth / 3.1415927f;
const glm::vec3 kQuarterOnCurve{-kRadius * 0.70710678f, 0.5f, -kRadius*(1.0f - 0.70710678f)};

INSTANTIATE_TEST_SUITE_P(
    Screens, MeshHitUvTest,
    testing::Values(
        UvCase{"Centre", screen_at({0, 0, 0}), 0.0f, {0, 0, 0}, {0.5f, 0.5f}},
        // The mesh's (x min, y min) corner is the picture's top-left.
        UvCase{"TopLeft", screen_at({0, 0, 0}), 0.0f, {-2.99f, -1.68f, 0}, {0.00167f, 0.00222f}},
        UvCase{"Moved", screen_at({6.1f, -3.425f, 0}), 0.0f, {1.5f, 0.84375f, 0}, {0.75f, 0.75f}},
        UvCase{"TurnedInAnArc",
               screen_at({1.5f, 0, 0.05f}, -1.0471976f),
               0.0f,
               {1.5f, -0.84375f, 0},
               {0.75f, 0.25f}},
        UvCase{"Scaled", screen_at({0, 0, -2}, 0.0f, 2.0f), 0.0f, {-1.5f, 0.84375f, 0}, {0.25f, 0.75f}},
        // On a curved screen the pixel under the pointer is the one shown there.
        UvCase{"Curved", screen_at({0, 0, 0}), 1.0f, kQuarterOnCurve, {0.25f, 0.5f + 0.5f / kHeight}}),
    [](const testing::TestParamInfo<UvCase>& p) { return std::string(p.param.name); });

TEST(MeshHitUv, MissIsNone) {
    const engine::Transform screen = screen_at({0, 0, 0});
    const engine::Mesh mesh = data::create_curved_screen_mesh(kWidth, kHeight, 0.0f);
    EXPECT_FALSE(mesh_hit_uv(ray_to(screen, {3.5f, 0, 0}), mesh, global(screen)).has_value());
    EXPECT_FALSE(mesh_hit_uv(ray_to(screen, {0, 0, 0}), engine::Mesh{}, global(screen)).has_value());
}

// Records what a click does instead of doing it.
struct Recorder {
    std::vector<tapix::InputEventKind> simulated;
    std::vector<std::pair<tapix::InputEventKind, tapix::WindowTarget>> posted;
    std::vector<std::string> order;
    bool simulate_fails = false;

    PointerBackend backend() {
        PointerBackend b;
        b.simulate = [this](const tapix::InputEventKind& e) -> base::Result<void, tapix::SimulateError> {
            simulated.push_back(e);
            order.push_back("simulate");
            if (simulate_fails) return tl::make_unexpected(tapix::SimulateError{});
            return {};
        };
        b.post_event_to_window =
            [this](const tapix::InputEventKind& e,
                   const tapix::WindowTarget& t) -> base::Result<void, tapix::SimulateError> {
            posted.emplace_back(e, t);
            order.push_back("post");
            return {};
        };
        b.sleep = [this](std::chrono::milliseconds wait) {
            order.push_back(fmt::format("sleep {}", wait.count()));
        };
        b.virtual_screen_origin = [] { return glm::ivec2(-100, -50); };
        b.client_area_origin = [](std::uint32_t) { return glm::ivec2(8, 31); };
        return b;
    }
};

records::RenderingWindow display(std::uint32_t id) {
    return records::samples::window(id).sized(1920, 1080);
}

records::RenderingWindow picked_window(std::uint32_t id) {
    return records::samples::window(id).sized(1920, 1080).picked(true);
}

common_qov::ScriptedMonitorSystem desktop() {
    common_qov::ScriptedMonitorSystem system;
    common_qov::MonitorInfo left, right;
    left.id = 1;
    left.width = 1920;
    left.height = 1080;
    right = left;
    right.id = 2;
    right.x = 1920;
    system.monitor_list = {left, right};
    return system;
}

TEST(Click, OnAWindowPostsALeftClickAtTheClientPoint) {
    Recorder recorder;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    base::log::Capture log;
    handle_screen_click(picked_window(0x4a00007), glm::vec2(100.0f, 200.0f), 120ms, backend, monitors);
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_EQ(recorder.posted[0].first,
              (tapix::InputEventKind{tapix::ButtonPressAt{tapix::HookButton{}, 92.0, 169.0}}));
    EXPECT_EQ(recorder.posted[1].first,
              (tapix::InputEventKind{tapix::ButtonReleaseAt{tapix::HookButton{}, 92.0, 169.0}}));
    EXPECT_EQ(recorder.posted[0].second.handle, std::optional<tapix::WindowHandle>(0x4a00007));
    EXPECT_EQ(recorder.posted[0].second.name, "");
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"post", "sleep 100", "post"}));
    EXPECT_TRUE(recorder.simulated.empty());
    EXPECT_TRUE(log.contains(base::log::Level::Info, "skydeck::scene_plugins::rendering_window_manager",
                             "Win Hit: x: 100.0, y: 200.0"));
}

TEST(Click, OnAWindowWithoutAPointPostsNothing) {
    Recorder recorder;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    handle_screen_click(picked_window(7), std::nullopt, 50ms, backend, monitors);
    EXPECT_TRUE(recorder.order.empty());
}

TEST(Click, OnAMonitorMovesTheCursorThere) {
    Recorder recorder;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    handle_screen_click(display(2), glm::vec2(960.0f, 540.0f), 200ms, backend, monitors);
    // Counted from the virtual screen's corner at (-100, -50); no button is pressed.
    EXPECT_EQ(recorder.simulated,
              (std::vector<tapix::InputEventKind>{tapix::MouseMove{1920 + 960 + 100, 540 + 50}}));
    EXPECT_TRUE(recorder.posted.empty());
}

TEST(Click, OnAMonitorOutsideThePictureGoesToItsCentre) {
    Recorder recorder;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    base::out::CaptureLines lines;
    handle_screen_click(display(2), std::nullopt, 10ms, backend, monitors);
    EXPECT_TRUE(lines.contains("Center position 2880.0 540.0"));
    EXPECT_EQ(recorder.simulated, (std::vector<tapix::InputEventKind>{tapix::MouseMove{2980, 590}}));
}

TEST(Click, LongPressIsIgnored) {
    Recorder recorder;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    base::out::CaptureLines lines;
    handle_screen_click(display(2), glm::vec2(1.0f, 1.0f), 201ms, backend, monitors);
    handle_screen_click(picked_window(3), glm::vec2(1.0f, 1.0f), 250ms, backend, monitors);
    EXPECT_TRUE(lines.contains("Ignore click, duration too long: 201 ms"));
    EXPECT_TRUE(lines.contains("Ignore click, duration too long: 250 ms"));
    EXPECT_TRUE(recorder.order.empty());
}

TEST(Click, MonitorGoneMovesNothing) {
    Recorder recorder;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    base::log::Capture log;
    handle_screen_click(display(5), glm::vec2(1.0f, 1.0f), 10ms, backend, monitors);
    EXPECT_TRUE(log.contains(base::log::Level::Error, "skydeck::scene_plugins::rendering_window_manager",
                             "Monitor not found: 5"));
    EXPECT_TRUE(recorder.order.empty());
}

TEST(Click, FailedMoveIsReported) {
    Recorder recorder;
    recorder.simulate_fails = true;
    PointerBackend backend = recorder.backend();
    auto monitors = desktop();
    base::out::CaptureLines lines;
    handle_screen_click(display(1), glm::vec2(1.0f, 1.0f), 10ms, backend, monitors);
    EXPECT_TRUE(lines.contains("Error: SimulateError"));
}

// A screen of monitor 2 at the origin, seen by a camera at (0, 0, 5) through a 1000 × 500 window.
class ScreenClickTest : public testing::Test {
  protected:
    ScreenClickTest() {
        auto& meshes = world.insert_resource(engine::Assets<engine::Mesh>{});
        world.insert_resource(data::AppState{});
        world.insert_resource(MonitorSystemRef{&monitors});
        world.insert_resource(recorder.backend());
        engine::Window w;
        w.resolution.set_physical(1000, 500);
        window = world.spawn(w, engine::PrimaryWindow{});
        world.spawn(engine::Camera{}, engine::Camera3d{}, engine::PerspectiveProjection{},
                    global(engine::Transform::from_xyz(0.0f, 0.0f, 5.0f)));
        data::VideoRendererInfo info;
        info.rendering_window = display(2);
        info.frame_width = 1280;  // captured smaller than the monitor
        info.frame_height = 720;
        info.world_width = kWidth;
        info.world_height = kHeight;
        info.mesh = meshes.add(data::create_curved_screen_mesh(kWidth, kHeight, 0.0f));
        screen = world.spawn(info, screens::VideoRenderer{}, global(screen_at({0, 0, 0})));
        world.observe(screen, pointer_click);
        world.observe(screen, pointer_down);
    }

    void click(glm::vec2 at, engine::Duration held = 80ms) {
        world.trigger_targets(
            engine::Pointer<engine::Click>{screen, window, at, {}, {base::MouseKey{}, held}}, screen);
    }

    Recorder recorder;
    common_qov::ScriptedMonitorSystem monitors = desktop();
    engine::World world;
    engine::Entity window, screen;
};

TEST_F(ScreenClickTest, CentreOfTheScreenIsTheMonitorsCentre) {
    base::log::Capture log;
    click({500.0f, 250.0f});
    // The monitor's own pixels (1920 × 1080), not the capture's 1280 × 720, and whole ones: the
    // desktop takes 539.99994 as row 539.
    ASSERT_EQ(recorder.simulated.size(), 1u);
    const auto& move = std::get<tapix::MouseMove>(recorder.simulated[0]);
    EXPECT_EQ(move.x, 1920 + 960 + 100);
    EXPECT_EQ(move.y, 540 + 50);
    EXPECT_TRUE(log.contains(base::log::Level::Info, "skydeck::scene_plugins::rendering_window_manager",
                             "Screen Hit: x: 960.0, y: 540.0"));
}

// A hit on the picture's far edges stays on its last pixels, not the first ones beyond it (on
// the next monitor).
TEST_F(ScreenClickTest, HitsOnTheFarEdgesStayOnThePicture) {
    // The screen, 6 units wide, fills 1000 window pixels per 2 × 5 × tan(22.5°) × 2 units.
    const float pixels_per_unit = 500.0f / (2.0f * 5.0f * std::tan(0.392699f));
    const float right = 500.0f + kWidth / 2.0f * pixels_per_unit;
    const float bottom = 250.0f + kHeight / 2.0f * pixels_per_unit;
    click({right - 0.1f, bottom - 0.1f});  // a tenth of a window pixel inside the corner
    ASSERT_EQ(recorder.simulated.size(), 1u);
    const auto& move = std::get<tapix::MouseMove>(recorder.simulated[0]);
    EXPECT_EQ(move.x, 1920 + 1919 + 100);
    EXPECT_EQ(move.y, 1079 + 50);
}

TEST_F(ScreenClickTest, PointAboveTheCentreIsHigherOnTheMonitor) {
    click({500.0f, 200.0f});
    ASSERT_EQ(recorder.simulated.size(), 1u);
    EXPECT_LT(std::get<tapix::MouseMove>(recorder.simulated[0]).y, 540 + 50 - 1);
}

TEST_F(ScreenClickTest, ClickBesideThePictureGoesToTheCentre) {
    base::log::Capture log;
    base::out::CaptureLines lines;
    click({2.0f, 2.0f});
    EXPECT_TRUE(log.contains(base::log::Level::Error, "skydeck::data::pointer",
                             "Pointer position not found in pointer_to_display_uv"));
    EXPECT_TRUE(lines.contains("Center position 2880.0 540.0"));
    EXPECT_EQ(recorder.simulated.size(), 1u);
    // The miss names where on the screen's plane the pointer was: left of it and above it.
    float u = 0.0f, v = 0.0f;
    bool named = false;
    for (const auto& record : log.records())
        if (record.target == "skydeck::data::pointer" &&
            std::sscanf(record.message.c_str(), "Outside plane bounds in %f,%f", &u, &v) == 2)
            named = true;
    EXPECT_TRUE(named);
    EXPECT_LT(u, 0.0f);
    EXPECT_LT(v, 0.0f);
}

TEST_F(ScreenClickTest, LongPressDoesNothing) {
    base::out::CaptureLines lines;
    click({500.0f, 250.0f}, 300ms);
    EXPECT_TRUE(lines.contains("Ignore click, duration too long: 300 ms"));
    EXPECT_TRUE(recorder.order.empty());
}

TEST_F(ScreenClickTest, PressSelectsOnlyWithDisplayControl) {
    auto press = [&] {
        world.trigger_targets(engine::Pointer<engine::Press>{screen, window, {}, {}, {base::MouseKey{}}},
                              screen);
    };
    world.resource<data::AppState>().display_control = false;
    press();
    EXPECT_FALSE(world.resource<data::AppState>().selected_display.has_value());
    world.resource<data::AppState>().display_control = true;
    press();
    EXPECT_EQ(world.resource<data::AppState>().selected_display, std::optional<engine::Entity>(screen));
}

TEST_F(ScreenClickTest, ScreenIsFoundFromItsChildren) {
    engine::Entity child = world.spawn(engine::Transform{});
    engine::Entity grandchild = world.spawn(engine::Transform{});
    world.set_parent(child, screen);
    world.set_parent(grandchild, child);
    EXPECT_EQ(find_screen_entity(world, grandchild), std::optional<engine::Entity>(screen));
    EXPECT_EQ(find_screen_entity(world, screen), std::optional<engine::Entity>(screen));
    EXPECT_EQ(find_screen_entity(world, window), std::nullopt);
    world.despawn(child);
    EXPECT_EQ(find_screen_entity(world, child), std::nullopt);
}

}  // namespace
}  // namespace skydeck::screens
