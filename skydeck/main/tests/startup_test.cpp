// Start-up composition and scene setup, run headless.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "engine/gltf.hpp"
#include "engine/testing/gltf_fixture.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/input/ui_state.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"
#include "testsupport/file_text.hpp"

namespace {

using namespace skydeck;
using namespace skydeck::scene_plugins;
using skydeck::testing::Renderer;
using skydeck::testing::started_by_ui;

engine::Entity monitor_entity(Renderer& r, std::uint32_t native_id) {
    for (auto [e, m] : engine::Query<engine::Entity, const engine::Monitor&>(r.world()))
        if (m.native_id == native_id) return e;
    return engine::Entity::placeholder();
}

// A build without a desktop back end (Windows, for now) still names the GPU settings asked for,
// and then says in a line of its own that nothing is drawn in a window.
TEST(Startup, GpuLinesSayWhenTheBuildHasNoDesktopBackEnd) {
    engine::RenderSettings settings;
    settings.backends = engine::Backends::only(engine::Backends::Dx12);
    settings.power_preference = engine::PowerPreference::HighPerformance;
    settings.dx12_compiler = engine::Dx12Compiler{engine::Dx12Compiler::Kind::Fxc, {}, {}};
    const engine::BackendChoice dx12{engine::GpuApi::Dx12, false};
    const std::vector<std::string> gpu{"Backends: DX12", "GPU Power Preference: HighPerformance",
                                       "DXCompiler: Fxc"};
    std::vector<std::string> headless = gpu;
    headless.push_back("No desktop back end in this build: running without a window");
    EXPECT_EQ(gpu_lines(settings, dx12, true), gpu);
    EXPECT_EQ(gpu_lines(settings, dx12, false), headless);
    // This build draws in a window.
    EXPECT_TRUE(platform_has_desktop_backends());
}

TEST(Startup, FirstStartWritesTheDefaultFiles) {
    Renderer r;
    auto storage = r.storage();
    EXPECT_EQ(testsupport::file_text(storage / "app_settings.json"),
              "{\n  \"menu_position\": [\n    50.0,\n    50.0\n  ],\n  \"camera_fov_angle\": 45.0,\n"
              "  \"show_system_info\": false\n}");
    EXPECT_EQ(testsupport::file_text(storage / "immersive_scene.json"), "{}");
    EXPECT_EQ(testsupport::file_text(storage / "ar_space_display_setups.json"), "{\n  \"setups\": {}\n}");
    // The key maps are written in hash order: compare what they hold.
    auto keys = jsonio::from_json<data::InputController>(
        testsupport::file_text(storage / "ar_space_keybindings.json"));
    ASSERT_TRUE(keys);
    EXPECT_EQ(*keys, input::default_input_controller());
    auto hotkeys =
        jsonio::from_json<hotkey::GlobalHotKeys>(testsupport::file_text(storage / "global_keybindings.json"));
    ASSERT_TRUE(hotkeys);
    EXPECT_EQ(*hotkeys, input::default_global_hotkeys());

    const auto& state = r.world().resource<data::AppState>();
    EXPECT_FALSE(state.selected_display);
    EXPECT_FALSE(state.camera);
    EXPECT_TRUE(state.display_control);
    EXPECT_EQ(r.world().resource<input::UiState>().display_width, "1920");
}

TEST(Startup, ArDeviceReachesTheBridge) {
    records::CliArgs cli;
    cli.ar_device = records::ArDeviceType{};
    Renderer r(cli);
    EXPECT_TRUE(r.world().has_resource<glasses::ArBridge>());
    EXPECT_EQ(r.bridge.kind, cli.ar_device);
    EXPECT_EQ(r.bridge.data_folder, r.storage());
}

TEST(SceneSetup, ThreeMonitorsInOneFrameTheGlassesSecond) {
    Renderer r(started_by_ui());
    r.connect_all();
    r.app.update();
    auto lines = r.printed();
    std::vector<std::string> expected = {"Monitor: A", "Monitor: B", "Found Selected Monitor", "Monitor: C"};
    std::vector<std::string> seen;
    for (const auto& l : lines)
        if (l.rfind("Monitor: ", 0) == 0 || l == "Found Selected Monitor") seen.push_back(l);
    EXPECT_EQ(seen, expected);

    engine::Entity glasses = monitor_entity(r, 2);
    auto window =
        engine::Query<const engine::Window&, const MonitorRef&, engine::With<engine::PrimaryWindow>>(
            r.world())
            .single();
    ASSERT_TRUE(window);
    const auto& [w, ref] = *window;
    EXPECT_EQ(w.title, "NuvikXR ArSpace");
    EXPECT_EQ(w.position, engine::WindowPosition::centered(engine::MonitorSelection::of(glasses)));
    EXPECT_FALSE(w.resizable);
    EXPECT_EQ(w.level, engine::WindowLevel::AlwaysOnTop);
    EXPECT_EQ(ref.monitor, glasses);
    EXPECT_EQ(r.count<engine::Camera>(), 1u);
    EXPECT_EQ(r.count<LoadingScreen>(), 1u);
    auto camera = engine::Query<engine::Entity, engine::With<engine::Camera>>(r.world()).single();
    ASSERT_TRUE(camera);
    EXPECT_EQ(r.world().resource<data::AppState>().camera, *camera);
    EXPECT_EQ(r.world().resource<DesiredMonitor>().monitor, engine::MonitorSelection::of(glasses));
    // No initial monitors: the monitor at index 0 is shown.
    EXPECT_TRUE(r.printed_starting("Activating Monitor: RenderingWindow { id: 1,"));
}

TEST(SceneSetup, WithoutStartUpArgumentsTheFirstMonitorGetsTheWindowAndTheThirdIsNotLookedAt) {
    Renderer r;
    r.connect_all();
    r.app.update();
    EXPECT_EQ(r.printed_count("Monitor: A"), 1u);
    EXPECT_EQ(r.printed_count("Monitor: B"), 1u);
    EXPECT_EQ(r.printed_count("Monitor: C"), 0u);
    EXPECT_EQ(r.printed_count("Found Selected Monitor"), 0u);
    auto window =
        engine::Query<const engine::Window&, engine::With<engine::PrimaryWindow>>(r.world()).single();
    ASSERT_TRUE(window);
    EXPECT_EQ((*window).position, engine::WindowPosition::automatic());
    EXPECT_FALSE(r.world().resource<DesiredMonitor>().monitor);
    r.app.run_frames(30);
    EXPECT_FALSE(r.printed_starting("Setting borderless"));
}

TEST(SceneSetup, MonitorWithoutName) {
    Renderer r;
    r.shell->connect_monitor(skydeck::testing::engine_monitor(1, 0, std::nullopt));
    r.app.update();
    EXPECT_EQ(r.printed_count("Monitor: <no name>"), 1u);
}

TEST(SceneSetup, BorderlessOnTheFifteenthFrameAndLoadingScreenOnTheFifthReadyFrame) {
    Renderer r(started_by_ui());
    r.connect_all();
    std::uint32_t ready_seen = 0;
    for (int frame = 1; frame <= 20; ++frame) {
        bool ready_now = r.world().resource<PipelinesReady>().ready;  // what this frame's systems read
        ready_seen += ready_now ? 1 : 0;
        r.shell->clear_calls();
        r.app.update();
        EXPECT_EQ(r.count<LoadingScreen>(), ready_seen < 5 ? 1u : 0u) << "frame " << frame;
        bool switched = std::find(r.shell->calls().begin(), r.shell->calls().end(),
                                  "mode #1 borderless_fullscreen(monitor 2)") != r.shell->calls().end();
        EXPECT_EQ(switched, frame == 15) << "frame " << frame;
    }
    EXPECT_EQ(r.printed_count("Setting borderless (frame: 15, pipelines ready: true)"), 1u);
    EXPECT_EQ(r.printed_count("Pipelines is ready"), 1u);
    EXPECT_FALSE(r.world().resource<DesiredMonitor>().monitor);
}

TEST(SceneSetup, PipelinesStillCompilingDelayTheSwitch) {
    // The pipeline becomes ready once 30 frames were rendered: the extract step of frame 31
    // sees it, the systems of frame 32 act on it.
    Renderer r(started_by_ui(), {}, {30});
    r.connect_all();
    r.app.run_frames(30);
    EXPECT_FALSE(r.printed_starting("Setting borderless"));
    EXPECT_EQ(r.count<LoadingScreen>(), 1u);
    r.app.run_frames(2);
    EXPECT_EQ(r.printed_count("Setting borderless (frame: 32, pipelines ready: true)"), 1u);
}

TEST(SceneSetup, ReplugMakesOneCameraOneLoadingScreenAndGoesFullScreenAgain) {
    Renderer r(started_by_ui());
    r.connect_all();
    r.app.run_frames(20);
    ASSERT_EQ(r.printed_count("Setting borderless (frame: 15, pipelines ready: true)"), 1u);
    r.shell->disconnect_monitor(2);
    r.app.update();
    EXPECT_EQ(r.printed_count("Removing Window"), 1u);
    EXPECT_EQ(r.count<engine::PrimaryWindow>(), 0u);
    EXPECT_EQ(r.count<engine::Camera>(), 0u);

    r.shell->connect_monitor(skydeck::testing::engine_monitor(2, 1920, "B"));
    r.app.update();
    EXPECT_EQ(r.count<engine::PrimaryWindow>(), 1u);
    EXPECT_EQ(r.count<engine::Camera>(), 1u);
    EXPECT_EQ(r.count<LoadingScreen>(), 1u);
    r.app.run_frames(20);
    EXPECT_EQ(r.count<LoadingScreen>(), 0u);
    EXPECT_EQ(r.printed_count("Setting borderless (frame: 15, pipelines ready: true)"), 2u);
    auto window =
        engine::Query<const engine::Window&, engine::With<engine::PrimaryWindow>>(r.world()).single();
    ASSERT_TRUE(window);
    EXPECT_EQ((*window).mode,
              engine::WindowMode::borderless_fullscreen(engine::MonitorSelection::of(monitor_entity(r, 2))));
}

TEST(SceneSetup, ClosingTheWindowEndsWithSuccess) {
    Renderer r;
    r.connect_all();
    r.app.update();
    r.shell->request_close(r.shell->last_window());
    auto exit = r.app.run_frames(2);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->is_success());
}

// ---- layout choice

struct LayoutCase {
    const char* name;
    std::optional<std::string> setup;  // layout named on the command line
    std::size_t saved_states;          // screens of the saved layout "Desk"
    std::size_t monitors;              // initial rendering monitors
    bool all_disabled;
    std::optional<std::pair<int, int>> grid;
    std::size_t screens_after;  // screens after a few frames
    const char* line;           // printed (or empty)
    const char* error;          // error record (or empty)
};

// Printed as its name: the test's name is then the same in every run.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class LayoutChoice : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutChoice, Branches) {
    const LayoutCase& c = GetParam();
    records::CliArgs cli = started_by_ui();
    cli.ar_space_display_setup = c.setup;
    if (c.grid) cli.fixed_row_column = std::pair<std::int32_t, std::int32_t>(c.grid->first, c.grid->second);
    for (std::size_t i = 0; i < c.monitors; ++i)
        cli.initial_rendering_monitors.push_back(
            skydeck::testing::glasses_window(static_cast<std::uint32_t>(10 + i), !c.all_disabled));
    Renderer r(cli);
    std::vector<common_qov::ArDisplaySetupState> states(c.saved_states);
    for (auto& s : states) s.rendering_window = skydeck::testing::glasses_window(99);
    r.world().resource<ArSpaceDisplaySetupPersistent>().get_mut().setups["Desk"] = states;
    base::log::Capture records;
    r.connect_all();
    r.app.run_frames(6);
    EXPECT_EQ(r.count<screens::VideoRendererInfo>(), c.screens_after);
    if (*c.line) {
        EXPECT_EQ(r.printed_count(c.line), 1u);
    }
    if (*c.error) {
        EXPECT_TRUE(records.contains(base::log::Level::Error, kSceneSetupTarget, c.error));
    }
    EXPECT_EQ(r.world().resource<input::UiState>().layout_name,
              std::string(c.line).rfind("Activated", 0) == 0 ? "Desk" : "");
    EXPECT_EQ(r.printed_starting("Activating Monitor: RenderingWindow { id: 1,"),
              c.screens_after == 1 && c.monitors == 0 && !c.grid);
}

INSTANTIATE_TEST_SUITE_P(
    SceneSetup, LayoutChoice,
    ::testing::Values(
        LayoutCase{"saved", "Desk", 2, 3, false, std::nullopt, 2, "Activated Ar Space Display Setup: Desk",
                   ""},
        LayoutCase{"empty_saved", "Desk", 0, 0, false, std::nullopt, 0,
                   "Activated Ar Space Display Setup: Desk", ""},
        LayoutCase{"too_few", "Desk", 3, 2, false, std::nullopt, 2, "Ar Space Display Setup: Desk",
                   "Monitor count is less than transforms count"},
        LayoutCase{"not_found", "Home", 1, 0, false, std::nullopt, 1, "Ar Space Display Setup: Home",
                   "Ar Space Display Setup not found: Home"},
        LayoutCase{"grid_empty", std::nullopt, 0, 0, false, std::pair{2, 3}, 0, "Fixed Row Column: (2, 3)",
                   ""},
        LayoutCase{"grid", std::nullopt, 0, 4, false, std::pair{2, 2}, 4, "Fixed Row Column: (2, 2)", ""},
        LayoutCase{"all_disabled", std::nullopt, 0, 2, true, std::nullopt, 0, "", ""},
        LayoutCase{"fallback", std::nullopt, 0, 0, false, std::nullopt, 1, "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SceneSetup, ImmersiveAssetsArePlacedAndNewNamesStored) {
    records::CliArgs cli;
    cli.immersive_assets = {
        {"Room", "/nowhere/room.glb"}, {"Room", "/nowhere/room.glb"}, {"Odd", "C:\\a#b.glb"}};
    Renderer r(cli);
    r.connect_all();
    r.app.update();
    EXPECT_EQ(r.printed_count(
                  R"(Adding immersive asset: ImmersiveAsset { name: "Room", path: "/nowhere/room.glb" })"),
              2u);
    EXPECT_EQ(
        r.printed_count(R"(Adding immersive asset: ImmersiveAsset { name: "Odd", path: "C:\\a#b.glb" })"),
        1u);
    EXPECT_EQ(r.count<SceneComponent>(), 2u) << "the path with a label separator is skipped";
    for (auto [t, s] : engine::Query<const engine::Transform&, const SceneComponent&>(r.world())) {
        EXPECT_EQ(s.name, "Room");
        EXPECT_EQ(t.scale, glm::vec3(10.0f));
    }
    auto stored =
        jsonio::from_json<data::ImmersiveScene>(testsupport::file_text(r.storage() / "immersive_scene.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_EQ(stored->at("Room").scale, (common_qov::Vec3{10, 10, 10}));
}

TEST(SceneSetup, AnEnvironmentLoadsUnderItsRootAtItsStoredPlace) {
    // An absolute path outside any asset folder, as the UI app passes them.
    auto path =
        std::filesystem::temp_directory_path() / ("skydeck-room-" + std::to_string(::getpid()) + ".gltf");
    std::ofstream(path) << engine::test::square_gltf();
    records::CliArgs cli;
    cli.immersive_assets = {{"Room", path.string()}};
    Renderer r(cli);
    common_qov::Transform stored;
    stored.translation = {0, -2, -4};
    r.world().resource<ImmersiveScenePersistent>().get_mut()["Room"] = stored;
    r.connect_all();
    r.app.run_frames(3);
    auto root =
        engine::Query<engine::Entity, const engine::Transform&, engine::With<SceneComponent>>(r.world())
            .single();
    ASSERT_TRUE(root);
    auto [root_entity, transform] = *root;
    EXPECT_EQ(transform.translation, glm::vec3(0, -2, -4));
    bool floor_under_root = false;
    for (auto [e, n] : engine::Query<engine::Entity, const engine::Name&>(r.world()))
        if (n.name == "Floor" && r.world().parent_of(e) == root_entity) floor_under_root = true;
    EXPECT_TRUE(floor_under_root);
    std::filesystem::remove(path);
}

// ---- system information and cursor

TEST(SystemInfo, TextFromTheDiagnostics) {
    struct Case {
        std::vector<std::pair<const char*, double>> measurements;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "System Info: \nEntities: 7\n"},
        {{{"fps", 59.5}}, "System Info: \nFPS: 60 \nEntities: 7\n"},
        {{{"fps", 59.49}}, "System Info: \nFPS: 59 \nEntities: 7\n"},
        {{{"process/cpu_usage", 0.004}, {"system/cpu_usage", 30}},
         "System Info: \nNuvikXR CPU: 0.00% \nEntities: 7\n"},
        {{{"process/cpu_usage", 0}, {"system/cpu_usage", 30}}, "System Info: \nEntities: 7\n"},
        {{{"system/cpu_usage", 12.345}, {"system/mem_usage", 50}},
         "System Info: \nSystem CPU: 12.35% \nSystem RAM: 50.00% \nEntities: 7\n"},
    };
    for (const auto& c : cases) {
        engine::DiagnosticsStore store;
        for (const char* path :
             {"fps", "process/cpu_usage", "system/cpu_usage", "process/mem_usage", "system/mem_usage"})
            store.add(engine::Diagnostic(path));
        for (auto [path, value] : c.measurements) store.add_measurement(path, value);
        EXPECT_EQ(system_info_text(store, 7), c.expected);
    }
}

TEST(SystemInfo, ShownWhileTheSettingIsOn) {
    Renderer r;
    r.app.update();
    EXPECT_EQ(r.count<SystemInfoText>(), 0u);
    r.world().resource<AppSettingsPersistent>().get_mut().show_system_info = true;
    r.app.update();
    r.app.update();
    auto text = engine::Query<const engine::Text&, engine::With<SystemInfoText>>(r.world()).single();
    ASSERT_TRUE(text);
    EXPECT_EQ((*text).text.rfind("System Info: \n", 0), 0u);
    EXPECT_NE((*text).text.find("Entities: "), std::string::npos);
}

TEST(CursorIcon, MoveWhilePressedAndReleaseWins) {
    Renderer r;
    r.connect_all();
    r.app.update();
    auto icon = [&] {
        for (const engine::CursorIcon& c : engine::Query<const engine::CursorIcon&>(r.world())) return c.icon;
        return engine::SystemCursorIcon::Default;
    };
    EXPECT_EQ(icon(), engine::SystemCursorIcon::Pointer);
    r.shell->press_button(base::MouseKey{base::MouseKey::Kind::Left});
    r.app.update();
    EXPECT_EQ(icon(), engine::SystemCursorIcon::Move);
    r.shell->release_button(base::MouseKey{base::MouseKey::Kind::Left});
    r.app.update();
    EXPECT_EQ(icon(), engine::SystemCursorIcon::Pointer);
    r.shell->press_button(base::MouseKey{base::MouseKey::Kind::Right});
    r.shell->release_button(base::MouseKey{base::MouseKey::Kind::Right});
    r.app.update();
    EXPECT_EQ(icon(), engine::SystemCursorIcon::Pointer);
    // While the menu wants input a press changes nothing.
    r.world().resource<engine::UiPassWants>().wants_mouse = true;
    r.shell->press_button(base::MouseKey{base::MouseKey::Kind::Middle});
    r.app.update();
    EXPECT_EQ(icon(), engine::SystemCursorIcon::Pointer);
}

}  // namespace
