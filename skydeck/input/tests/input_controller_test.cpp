// Keyboard and mouse control of the scene, headless: the plugin in an engine app on the
// scripted window shell and a manual clock of 100 ms a frame.
#include "skydeck/input/input_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/quaternion.hpp>

#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "engine/engine.hpp"
#include "skydeck/data/triggers.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::input;
using namespace std::chrono_literals;
using base::KeyCode;
using base::MouseKey;
using engine::MouseScrollUnit;
namespace shell_event = engine::shell_event;

constexpr float kDt = 0.1f;  // the manual clock's frame

bool near(glm::vec3 a, glm::vec3 b, float eps = 1e-5f) {
    return glm::all(glm::epsilonEqual(a, b, eps));
}
bool near(glm::quat a, glm::quat b, float eps = 1e-5f) {
    return std::abs(glm::dot(a, b)) > 1.0f - eps;  // the same turn, whichever sign
}

struct Seen {
    int syncs = 0;
    std::vector<ar_bridge::FusionCommand> commands;
};

struct Scene : ::testing::Test {
    testsupport::TempEnv env;
    base::out::CaptureLines lines;
    std::shared_ptr<engine::HeadlessWindowShell> shell = std::make_shared<engine::HeadlessWindowShell>();
    engine::App app;
    engine::Entity camera, screen;

    Scene() {
        app.insert_resource(engine::ManualClock{100ms, {}});
        engine::DefaultPlugins defaults;
        defaults.window.shell = shell;
        app.add_plugins(std::move(defaults));
        app.insert_resource(data::AppState{});
        app.init_resource<engine::UiPassWants>();
        app.insert_resource(Seen{});
        app.init_resource<engine::Assets<engine::Mesh>>();
        app.add_plugins(InputControllerPlugin{});
        app.add_observer(
            [](engine::On<data::SyncDisplayPositionsTrigger>, engine::ResMut<Seen> s) { ++s->syncs; });
        app.add_systems(engine::PostUpdate,
                        [](engine::MessageReader<ar_bridge::FusionCommand> r, engine::ResMut<Seen> s) {
                            for (auto c : r.read()) s->commands.push_back(c);
                        });
        app.update();  // start-up, and a first frame whose delta is the clock's step

        auto& meshes = world().resource<engine::Assets<engine::Mesh>>();
        data::VideoRendererInfo info;
        info.world_width = 4.0f;
        info.world_height = 2.25f;
        info.mesh = meshes.add(data::create_curved_screen_mesh(4.0f, 2.25f, 0.0f));
        camera = world().spawn(engine::Transform::from_xyz(0, 0, 5), InputControllableEntity{});
        screen = world().spawn(engine::Transform{}, InputControllableEntity{}, info);
        state().camera = camera;
    }

    engine::World& world() { return app.world(); }
    data::AppState& state() { return world().resource<data::AppState>(); }
    engine::Transform& transform(engine::Entity e) { return world().component<engine::Transform>(e); }
    InputControllableEntity& controllable(engine::Entity e) {
        return world().component<InputControllableEntity>(e);
    }
    data::VideoRendererInfo& info() { return world().component<data::VideoRendererInfo>(screen); }
    void select() { state().selected_display = screen; }
    void frame() { app.update(); }
    void tap(KeyCode key) {
        shell->press_key(key);
        frame();
        shell->release_key(key);
        frame();
    }
    std::size_t printed(const std::string& line) {
        std::size_t n = 0;
        for (const auto& l : lines.lines()) n += l == line ? 1u : 0u;
        return n;
    }
};

TEST_F(Scene, NothingMovesWithoutATarget) {
    state().camera.reset();
    shell->press_key(KeyCode::KeyW);
    shell->push(shell_event::Pinch{1.0f});
    frame();
    frame();
    EXPECT_TRUE(near(transform(camera).translation, {0, 0, 5}));
    EXPECT_TRUE(near(transform(screen).translation, {0, 0, 0}));
}

// The camera walks along its own axes at the walk or run speed, diagonals no faster.
TEST_F(Scene, TheCameraWalksAtItsSpeed) {
    struct Case {
        std::vector<KeyCode> keys;
        glm::vec3 velocity;  // right, up, forward
    };
    const float d = 5.0f / std::sqrt(2.0f);
    const std::vector<Case> cases = {
        {{KeyCode::KeyW}, {0, 0, 5}},
        {{KeyCode::KeyW, KeyCode::ShiftLeft}, {0, 0, 15}},
        {{KeyCode::KeyS}, {0, 0, -5}},
        {{KeyCode::KeyW, KeyCode::KeyD}, {d, 0, d}},
        {{KeyCode::KeyA, KeyCode::KeyE}, {-d, d, 0}},
        {{KeyCode::KeyW, KeyCode::KeyS, KeyCode::KeyQ}, {0, -5, 0}},
    };
    // Turned a quarter to the left: forward is -X, right is -Z.
    transform(camera).rotation = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    for (const auto& c : cases) {
        transform(camera).translation = {0, 0, 5};
        controllable(camera).velocity = glm::vec3(0.0f);
        for (KeyCode k : c.keys) shell->press_key(k);
        frame();
        for (KeyCode k : c.keys) shell->release_key(k);
        EXPECT_TRUE(near(controllable(camera).velocity, c.velocity, 1e-4f)) << c.keys.size();
        const glm::vec3 step = (glm::vec3(0, 0, -1) * c.velocity.x + glm::vec3(0, 1, 0) * c.velocity.y +
                                glm::vec3(-1, 0, 0) * c.velocity.z) *
                               kDt;
        EXPECT_TRUE(near(transform(camera).translation, glm::vec3(0, 0, 5) + step, 1e-4f)) << c.keys.size();
        frame();  // keys up
    }
}

TEST_F(Scene, LetGoTheVelocityHalvesEachFrameThenStopsExactly) {
    shell->press_key(KeyCode::KeyW);
    frame();
    shell->release_key(KeyCode::KeyW);
    float expected = 5.0f;
    int frames = 0;
    while (controllable(camera).velocity != glm::vec3(0.0f)) {
        const glm::vec3 before = transform(camera).translation;
        frame();
        ++frames;
        expected *= 0.5f;
        if (expected * expected < 0.000001f) expected = 0.0f;
        ASSERT_FLOAT_EQ(controllable(camera).velocity.z, expected) << frames;
        // It keeps coasting with what is left.
        EXPECT_NEAR(before.z - transform(camera).translation.z, expected * kDt, 1e-5f);
        ASSERT_LT(frames, 50);
    }
    EXPECT_EQ(frames, 13);  // 5 / 2^13 = 0.00061 is the first below 0.001
}

TEST_F(Scene, AHeldForwardKeyStepsASelectedScreenPerFrame) {
    select();
    shell->press_key(KeyCode::KeyW);
    frame();
    frame();
    frame();
    EXPECT_TRUE(near(transform(screen).translation, {0, 0, 0.6f}));
    EXPECT_TRUE(near(transform(camera).translation, {0, 0, 5}));
    // Sideways keys move it with its velocity instead.
    shell->release_key(KeyCode::KeyW);
    shell->press_key(KeyCode::KeyD);
    frame();
    EXPECT_TRUE(near(transform(screen).translation, {5 * kDt, 0, 0.6f}));
}

TEST_F(Scene, WithTheRotateButtonHeldKeysTurnTheScreen) {
    select();
    shell->press_button(MouseKey{MouseKey::Kind::Right});
    shell->press_key(KeyCode::KeyD);
    shell->press_key(KeyCode::KeyW);
    frame();
    // About world Y by 0.02, then about world X by -0.02; not moved.
    const glm::quat expected =
        glm::angleAxis(-0.02f, glm::vec3(1, 0, 0)) * glm::angleAxis(0.02f, glm::vec3(0, 1, 0));
    EXPECT_TRUE(near(transform(screen).rotation, expected));
    EXPECT_TRUE(near(transform(screen).translation, {0, 0, 0}));
}

// Drags on a selected screen: the left button moves it, the right one turns it about one axis.
TEST_F(Scene, DragsMoveAndTurnASelectedScreen) {
    struct Case {
        std::vector<MouseKey::Kind> buttons;
        glm::vec2 motion;
        glm::vec3 translation;
        glm::quat rotation;
    };
    const glm::quat none{1, 0, 0, 0};
    const glm::vec3 x{1, 0, 0};
    const glm::vec3 y{0, 1, 0};
    const std::vector<Case> cases = {
        {{MouseKey::Kind::Left}, {10, -5}, {0.2f, 0.1f, 0}, none},
        {{MouseKey::Kind::Right}, {5, 2}, {0, 0, 0}, glm::angleAxis(0.02f, y)},
        {{MouseKey::Kind::Right}, {-2, 6}, {0, 0, 0}, glm::angleAxis(0.024f, x)},
        {{MouseKey::Kind::Right}, {3, -3}, {0, 0, 0}, glm::angleAxis(-0.012f, x)},  // a tie turns about X
        {{MouseKey::Kind::Left, MouseKey::Kind::Right}, {10, 0}, {0.2f, 0, 0}, glm::angleAxis(0.04f, y)},
        {{MouseKey::Kind::Middle}, {10, 10}, {0, 0, 0}, none},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        select();
        transform(screen) = engine::Transform{};
        for (auto b : c.buttons) shell->press_button(MouseKey{b});
        shell->push(shell_event::Motion{c.motion});
        frame();
        EXPECT_TRUE(near(transform(screen).translation, c.translation)) << i;
        EXPECT_TRUE(near(transform(screen).rotation, c.rotation)) << i;
        for (auto b : c.buttons) shell->release_button(MouseKey{b});
        frame();
    }
}

TEST_F(Scene, ReleasingAMainButtonLetsTheScreenGoAfterThisFrame) {
    select();
    shell->press_button(MouseKey{MouseKey::Kind::Left});
    frame();
    EXPECT_EQ(state().selected_display, screen);
    shell->release_button(MouseKey{MouseKey::Kind::Left});
    shell->push(shell_event::Wheel{0, MouseScrollUnit::Line, {0, 1}});
    frame();
    EXPECT_FALSE(state().selected_display.has_value());
    EXPECT_TRUE(near(transform(screen).translation, {0, 0, 0.2f})) << "the wheel still acted on it";
    // A middle button release keeps the selection.
    select();
    shell->press_button(MouseKey{MouseKey::Kind::Middle});
    frame();
    shell->release_button(MouseKey{MouseKey::Kind::Middle});
    frame();
    EXPECT_EQ(state().selected_display, screen);
}

// A screen removed while it was held (deactivated, replaced) must not leave the camera stuck
// behind a selection that no button release can clear any more.
TEST_F(Scene, ASelectedScreenThatIsGoneGivesTheCameraBack) {
    select();
    shell->press_button(MouseKey{MouseKey::Kind::Left});
    frame();
    world().despawn(screen);
    shell->release_button(MouseKey{MouseKey::Kind::Left});
    frame();
    EXPECT_FALSE(state().selected_display.has_value());
    shell->press_key(KeyCode::KeyW);
    frame();
    shell->release_key(KeyCode::KeyW);
    EXPECT_LT(transform(camera).translation.z, 5.0f);
}

TEST_F(Scene, TheWheelMovesAScreenByLinesOrPixels) {
    struct Case {
        MouseScrollUnit unit;
        float y;
        float z;
    };
    const std::vector<Case> cases = {
        {MouseScrollUnit::Line, 2.0f, 0.4f},
        {MouseScrollUnit::Line, -1.0f, -0.2f},
        {MouseScrollUnit::Pixel, 16.0f, 0.2f},
        {MouseScrollUnit::Pixel, 1.0f, 0.0125f},
    };
    for (const auto& c : cases) {
        select();
        transform(screen) = engine::Transform{};
        shell->push(shell_event::Wheel{0, c.unit, {0, c.y}});
        frame();
        EXPECT_NEAR(transform(screen).translation.z, c.z, 1e-6f) << c.y;
    }
}

TEST_F(Scene, TheCameraTurnsWithTheMoveButtonOnlyAndIgnoresTheWheel) {
    world().insert_resource(common_qov::init_persistent("glasses_state_test", data::GlassState{}));
    const common_qov::Quat head{0.0f, 0.6f, 0.0f, 0.8f};
    world().resource<GlassStatePersistent>().get_mut().quat = head;

    shell->press_button(MouseKey{MouseKey::Kind::Right});
    shell->push(shell_event::Motion{{30, 30}});
    shell->push(shell_event::Wheel{0, MouseScrollUnit::Line, {0, 3}});
    frame();
    shell->release_button(MouseKey{MouseKey::Kind::Right});
    frame();
    EXPECT_TRUE(near(transform(camera).rotation, glm::quat{1, 0, 0, 0}));
    EXPECT_TRUE(near(transform(camera).translation, {0, 0, 5}));

    shell->press_button(MouseKey{MouseKey::Kind::Left});
    shell->push(shell_event::Motion{{18, -9}});
    frame();
    const glm::quat expected =
        glm::angleAxis(-0.1f, glm::vec3(0, 1, 0)) * glm::angleAxis(0.05f, glm::vec3(1, 0, 0));
    const glm::quat turned = transform(camera).rotation;
    EXPECT_TRUE(near(turned, expected));
    // Head tracking carries on from the turned camera.
    const auto& g = world().resource<GlassStatePersistent>().get();
    EXPECT_EQ(g.glasses_reference, head);
    EXPECT_EQ(g.camera_base_rotation, (common_qov::Quat{turned.x, turned.y, turned.z, turned.w}));
}

TEST_F(Scene, APinchMovesTheCameraAlongWorldZ) {
    transform(camera).rotation = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    shell->push(shell_event::Pinch{0.5f});
    shell->push(shell_event::Pinch{0.5f});
    frame();
    EXPECT_TRUE(near(transform(camera).translation, {0, 0, 3.5f}));
}

// Stepping the curvature in 32-bit floats: up from 0 wraps at the tenth step without ever
// reaching 1, down from 1 wraps at the tenth step too.
TEST_F(Scene, CurvatureStepsWrapAround) {
    select();
    const auto mesh = info().mesh;
    auto& meshes = world().resource<engine::Assets<engine::Mesh>>();
    const auto revision = meshes.revision(mesh);
    float expected = 0.0f;
    for (int i = 1; i <= 10; ++i) {
        tap(KeyCode::KeyC);
        expected += 0.1f;
        if (expected > 1.0f) expected = 0.0f;
        EXPECT_EQ(info().curvature, expected) << i;
        if (i == 9) {
            EXPECT_FLOAT_EQ(info().curvature, 0.90000010f);
        }
    }
    EXPECT_EQ(info().curvature, 0.0f);
    EXPECT_EQ(info().mesh, mesh);
    EXPECT_EQ(meshes.revision(mesh), revision + 10);

    info().curvature = 1.0f;
    for (int i = 1; i <= 10; ++i) tap(KeyCode::KeyV);
    EXPECT_EQ(info().curvature, 1.0f);

    // Both keys in one frame: up, then down.
    info().curvature = 0.5f;
    shell->press_key(KeyCode::KeyC);
    shell->press_key(KeyCode::KeyV);
    frame();
    EXPECT_FLOAT_EQ(info().curvature, 0.5f);
    EXPECT_EQ(meshes.revision(mesh), revision + 22);
}

TEST_F(Scene, CurvatureOfTheSelectedScreenOnlyAndItsMeshFollows) {
    tap(KeyCode::KeyC);  // nothing selected
    EXPECT_EQ(info().curvature, 0.0f);
    select();
    tap(KeyCode::KeyC);
    tap(KeyCode::KeyC);
    const auto& mesh = world().resource<engine::Assets<engine::Mesh>>().at(info().mesh);
    const engine::Mesh bent = data::create_curved_screen_mesh(4.0f, 2.25f, info().curvature);
    EXPECT_EQ(mesh.positions, bent.positions);
    // A selected screen whose mesh is gone is left alone.
    world().resource<engine::Assets<engine::Mesh>>().remove(info().mesh);
    tap(KeyCode::KeyC);
    EXPECT_FLOAT_EQ(info().curvature, 0.2f);
}

TEST_F(Scene, CalibrationAndSyncKeysActOncePerPress) {
    shell->press_key(KeyCode::Space);
    frame();
    frame();
    frame();
    shell->release_key(KeyCode::Space);
    frame();
    tap(KeyCode::Space);
    tap(KeyCode::KeyP);
    EXPECT_EQ(printed("Starting calibration"), 2u);
    EXPECT_EQ(printed("Syncing displays positions"), 1u);
    const auto& seen = world().resource<Seen>();
    EXPECT_EQ(seen.commands, (std::vector{ar_bridge::FusionCommand::StartCalibration,
                                          ar_bridge::FusionCommand::StartCalibration}));
    EXPECT_EQ(seen.syncs, 1);
}

// While the menu wants input the scene's keys do nothing; a flag that clears lets them act again.
TEST_F(Scene, NothingWhileTheMenuWantsInput) {
    using Flag = bool engine::UiPassWants::*;
    for (Flag flag : {&engine::UiPassWants::hovering_any_window, &engine::UiPassWants::wants_mouse,
                      &engine::UiPassWants::item_active, &engine::UiPassWants::wants_keyboard,
                      &engine::UiPassWants::popup_open}) {
        world().resource<engine::UiPassWants>() = {};
        world().resource<engine::UiPassWants>().*flag = true;
        tap(KeyCode::Space);
        shell->press_key(KeyCode::KeyW);
        frame();
        shell->release_key(KeyCode::KeyW);
        frame();
    }
    EXPECT_EQ(printed("Starting calibration"), 0u);
    EXPECT_TRUE(near(transform(camera).translation, {0, 0, 5}));
    world().resource<engine::UiPassWants>() = {};
    tap(KeyCode::Space);
    EXPECT_EQ(printed("Starting calibration"), 1u);
}

// Absurd settings from a hand-edited file never leave the target at a place that is not a number.
TEST_F(Scene, AMoveThatIsNotFiniteIsUndone) {
    world().insert_resource(common_qov::init_persistent("glasses_state_test", data::GlassState{}));
    auto& c = world().resource<InputControllerPersistent>().get_mut();
    c.sensitivity = 3e38f;
    c.walk_speed = 3e38f;
    shell->press_button(MouseKey{MouseKey::Kind::Left});
    shell->push(shell_event::Motion{{1000, 0}});
    frame();
    EXPECT_TRUE(near(transform(camera).rotation, glm::quat{1, 0, 0, 0}));
    EXPECT_EQ(world().resource<GlassStatePersistent>().get().camera_base_rotation, common_qov::Quat{});
    shell->press_key(KeyCode::KeyW);
    for (int i = 0; i < 20; ++i) frame();  // 3e37 a frame passes the largest float
    EXPECT_TRUE(std::isfinite(transform(camera).translation.z));
    EXPECT_TRUE(std::isfinite(controllable(camera).velocity.z));
}

TEST(ShouldBlockInput, AnyFlagBlocks) {
    EXPECT_FALSE(should_block_input(engine::Option<engine::Res<engine::UiPassWants>>(nullptr)));
    engine::UiPassWants wants;
    EXPECT_FALSE(should_block_input(engine::Option<engine::Res<engine::UiPassWants>>(&wants)));
    wants.popup_open = true;
    EXPECT_TRUE(should_block_input(engine::Option<engine::Res<engine::UiPassWants>>(&wants)));
}

}  // namespace
