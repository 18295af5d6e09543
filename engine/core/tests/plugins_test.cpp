#include "engine/engine.hpp"

#include "base/out.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <string>
#include <vector>

using namespace engine;
using namespace std::chrono_literals;
using base::KeyCode;

namespace {

struct Headless {
    std::shared_ptr<HeadlessWindowShell> shell = std::make_shared<HeadlessWindowShell>();
    std::shared_ptr<NullRenderer> renderer;
    App app;

    explicit Headless(ExitCondition exit = ExitCondition::DontExit, std::vector<std::uint64_t> pipelines = {})
        : renderer(std::make_shared<NullRenderer>(std::move(pipelines))) {
        app.insert_resource(ManualClock{});
        app.add_plugins(DefaultPlugins{LogPlugin{}, WindowPlugin{std::nullopt, exit, true, shell},
                                       RenderPlugin{renderer, {}}});
    }
    ~Headless() { base::log::clear_sink(); }
};

Monitor monitor(std::uint32_t id, const char* name, glm::ivec2 pos) {
    Monitor m;
    if (name) m.name = name;
    m.physical_position = pos;
    m.physical_size = {1920, 1080};
    m.native_id = id;
    return m;
}

bool near(glm::vec3 a, glm::vec3 b) {
    return glm::all(glm::epsilonEqual(a, b, 1e-5f));
}

}  // namespace

// ------------------------------------------------------------------ windows

TEST(WindowShell, MonitorsAsEntitiesAddedAndRemoved) {
    Headless h;
    std::vector<std::string> seen;
    h.app.add_systems(
        Update, [&](Query<Entity, const Monitor&, Added<Monitor>> added, RemovedComponents<Monitor> removed) {
            for (auto [e, m] : added) seen.push_back("added " + m.name.value_or("<no name>"));
            for (Entity e : removed.read()) seen.push_back(fmt::format("removed {}", e));
        });
    h.shell->connect_monitor(monitor(10, "DELL", {0, 0}), true);
    h.shell->connect_monitor(monitor(11, nullptr, {1920, 0}));
    h.app.update();
    Query<Entity, const Monitor&> monitors(h.app.world());
    auto it = monitors.begin();
    Entity second = std::get<0>(*++it);
    h.shell->disconnect_monitor(11);
    h.app.update();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"added DELL", "added <no name>", fmt::format("removed {}", second)}));
    EXPECT_EQ(Query<const Monitor&>(h.app.world()).count(), 1u);
    EXPECT_EQ((Query<Entity, With<PrimaryMonitor>>(h.app.world()).count()), 1u);
}

TEST(WindowShell, WindowCreatedAtNextSyncChangesSentAndDespawnCloses) {
    Headless h;
    h.shell->connect_monitor(monitor(7, "glasses", {1920, 0}));
    h.app.update();
    Entity mon = std::get<0>(*Query<Entity, const Monitor&>(h.app.world()).single());

    Window w;
    w.title = "NuvikXR ArSpace";
    w.position = WindowPosition::centered(MonitorSelection::of(mon));
    w.resizable = false;
    w.level = WindowLevel::AlwaysOnTop;
    Entity win = h.app.world().spawn(w, PrimaryWindow{}, CursorIcon{SystemCursorIcon::Pointer});
    EXPECT_TRUE(h.shell->calls().empty());
    h.app.update();
    EXPECT_EQ(h.shell->calls(),
              (std::vector<std::string>{
                  "create #1 title='NuvikXR ArSpace' position=centered(monitor 7) resizable=false "
                  "level=always_on_top mode=windowed size=1280x720",
                  "cursor_icon #1 pointer"}));
    h.shell->clear_calls();
    h.app.update();
    EXPECT_TRUE(h.shell->calls().empty()) << "nothing changed, nothing sent";

    Window& live = h.app.world().component<Window>(win);
    live.mode = WindowMode::borderless_fullscreen(MonitorSelection::of(mon));
    live.cursor_position = glm::dvec2(100, 200);
    h.app.world().component<CursorIcon>(win).icon = SystemCursorIcon::Move;
    h.app.update();
    EXPECT_EQ(h.shell->calls(),
              (std::vector<std::string>{"mode #1 borderless_fullscreen(monitor 7)",
                                        "cursor_position #1 100,200", "cursor_icon #1 move"}));

    // A resize reported by the shell updates the component without being sent back.
    h.shell->clear_calls();
    h.shell->push(shell_event::Resized{1, {1920, 1080}});
    h.app.update();
    EXPECT_EQ(h.app.world().component<Window>(win).resolution.physical_width, 1920u);
    EXPECT_TRUE(h.shell->calls().empty());

    h.app.world().despawn(win);
    h.app.update();
    EXPECT_EQ(h.shell->calls(), std::vector<std::string>{"destroy #1"});
}

TEST(WindowShell, CloseRequestClosesTheWindowAndExitFollowsTheCondition) {
    for (ExitCondition condition : {ExitCondition::DontExit, ExitCondition::OnAllClosed}) {
        Headless h(condition);
        int requests = 0;
        h.app.add_systems(
            Update, [&](MessageReader<WindowCloseRequested> r) { requests += static_cast<int>(r.len()); });
        h.app.world().spawn(Window{}, PrimaryWindow{});
        h.app.update();
        h.shell->request_close(h.shell->last_window());
        auto exit = h.app.update();
        EXPECT_EQ(requests, 1);
        EXPECT_TRUE(h.shell->open_windows().empty());
        EXPECT_EQ((Query<Entity, With<Window>>(h.app.world()).count()), 0u);
        EXPECT_EQ(exit.has_value(), condition == ExitCondition::OnAllClosed);
    }
}

// -------------------------------------------------------------------- input

TEST(Input, KeysAndButtonsPressedJustPressedJustReleased) {
    Headless h;
    struct Seen {
        std::vector<std::string> lines;
    };
    h.app.insert_resource(Seen{});
    h.app.add_systems(Update, [](Res<ButtonInput<base::KeyId>> keys, Res<ButtonInput<base::MouseKey>> mouse,
                                 ResMut<Seen> seen) {
        seen->lines.push_back(fmt::format(
            "R {}{}{} left {}{}", keys->pressed(KeyCode::KeyR), keys->just_pressed(KeyCode::KeyR),
            keys->just_released(KeyCode::KeyR), mouse->just_pressed({}), mouse->just_released({})));
    });
    h.shell->press_key(KeyCode::KeyR);
    h.app.update();
    h.app.update();
    h.shell->release_key(KeyCode::KeyR);
    h.shell->press_button({});
    h.shell->release_button({});
    h.app.update();
    h.app.update();
    EXPECT_EQ(
        h.app.world().resource<Seen>().lines,
        (std::vector<std::string>{"R truetruefalse left falsefalse", "R truefalsefalse left falsefalse",
                                  "R falsefalsetrue left truetrue", "R falsefalsefalse left falsefalse"}));
}

TEST(Input, FocusLossReleasesKeys) {
    Headless h;
    h.app.world().spawn(Window{});
    h.app.update();
    h.shell->press_key(KeyCode::ShiftLeft, h.shell->last_window());
    h.app.update();
    EXPECT_TRUE(h.app.world().resource<ButtonInput<base::KeyId>>().pressed(KeyCode::ShiftLeft));
    h.shell->push(shell_event::Focus{h.shell->last_window(), false});
    h.app.update();
    EXPECT_FALSE(h.app.world().resource<ButtonInput<base::KeyId>>().pressed(KeyCode::ShiftLeft));
}

// --------------------------------------------------------------- transforms

TEST(Transform, LookingAtFacesTheTargetAlongMinusZ) {
    Transform camera = Transform::from_xyz(0, 0, 5).looking_at({0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(near(camera.forward(), {0, 0, -1}));
    EXPECT_TRUE(near(camera.up(), {0, 1, 0}));

    Transform side = Transform::from_xyz(3, 0, 0).looking_at({0, 0, 0});
    EXPECT_TRUE(near(side.forward(), {-1, 0, 0}));
    EXPECT_TRUE(near(side.up(), {0, 1, 0}));

    Transform down = Transform::from_xyz(0, 4, 0).looking_at({0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(near(down.forward(), {0, -1, 0})) << "up parallel to the view still gives a rotation";

    Transform same = Transform::from_xyz(1, 1, 1).looking_at({1, 1, 1});
    EXPECT_EQ(same.rotation, glm::quat(1, 0, 0, 0)) << "no direction: rotation unchanged";
}

TEST(Transform, PropagatesToChildren) {
    App app;
    app.add_plugins(TransformPlugin{});
    World& w = app.world();
    Transform parent_t = Transform::from_xyz(10, 0, 0);
    parent_t.scale = glm::vec3(2.0f);
    Entity parent = w.spawn(parent_t);
    Entity child = w.spawn(Transform::from_xyz(1, 2, 3));
    w.set_parent(child, parent);
    app.update();
    EXPECT_TRUE(near(w.component<GlobalTransform>(child).translation(), {12, 4, 6}));
    EXPECT_TRUE(near(w.component<GlobalTransform>(parent).compute_transform().scale, {2, 2, 2}));
}

TEST(Camera, AspectFollowsThePrimaryWindow) {
    Headless h;
    Entity cam = h.app.world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{},
                                     Transform::from_xyz(0, 0, 5).looking_at({0, 0, 0}));
    h.app.update();
    EXPECT_EQ(h.app.world().component<PerspectiveProjection>(cam).aspect_ratio, 1.0f) << "no window yet";
    Window w;
    w.resolution.set_physical(1920, 1200);
    h.app.world().spawn(w, PrimaryWindow{});
    h.app.update();
    EXPECT_FLOAT_EQ(h.app.world().component<PerspectiveProjection>(cam).aspect_ratio, 1.6f);
}

// ----------------------------------------------------------------- renderer

TEST(NullRenderer, PipelinesBecomeReadyAtScriptedFramesSeenInExtract) {
    struct PipelinesReady {
        bool ready = false;
    };
    Headless h(ExitCondition::DontExit, {2, 4});
    h.app.insert_resource(PipelinesReady{});
    std::vector<std::size_t> waiting;
    h.app.add_systems(Extract, [&](World& main_world, Res<PipelineCache> cache) {
        waiting.push_back(cache->waiting_pipelines());
        if (auto* ready = main_world.get_resource<PipelinesReady>())
            ready->ready = cache->waiting_pipelines() == 0;
    });
    h.app.run_frames(6);
    EXPECT_EQ(waiting, (std::vector<std::size_t>{2, 2, 1, 1, 0, 0}));
    EXPECT_TRUE(h.app.world().resource<PipelinesReady>().ready);
    EXPECT_EQ(to_string(Backends::only(Backends::Vulkan)), "VULKAN");
    EXPECT_EQ(to_string(Dx12Compiler{Dx12Compiler::Kind::DynamicDxc, "dxcompiler.dll", "6.7"}),
              "DynamicDxc { dll_path: \"dxcompiler.dll\", max_shader_model: 6.7 }");
}

// ----------------------------------------------------------------------- UI

TEST(Ui, LayoutOfCentredTextAndAbsoluteCorners) {
    World w;
    w.insert_resource(TextMeasure{[](const Text&) { return glm::vec2(100, 20); }});
    Entity loading = w.spawn(Node{.width = Val::percent(100),
                                  .height = Val::percent(100),
                                  .justify_content = JustifyContent::Center,
                                  .align_items = AlignItems::Center});
    Entity text = w.spawn(Node{}, Text{"Loading..."});
    w.set_parent(text, loading);
    Entity info =
        w.spawn(Node{.position_type = PositionType::Absolute, .right = 10, .top = 10}, Text{"System Info"});
    Entity popup =
        w.spawn(Node{.position_type = PositionType::Absolute, .left = 50, .bottom = 50}, Text{"hi"});
    layout_ui(w, {800, 600});
    auto at = [&](Entity e) { return w.component<ComputedNode>(e).position; };
    EXPECT_EQ(w.component<ComputedNode>(loading).size, glm::vec2(800, 600));
    EXPECT_EQ(at(text), glm::vec2(350, 290));
    EXPECT_EQ(at(info), glm::vec2(690, 10));
    EXPECT_EQ(at(popup), glm::vec2(50, 530));
}

// -------------------------------------------------------------- diagnostics

TEST(Diagnostics, HistoryRingAverageAndSmoothed) {
    Diagnostic d("fps", 3);
    EXPECT_FALSE(d.average().has_value());
    EXPECT_FALSE(d.smoothed().has_value());
    for (double v : {10.0, 20.0, 30.0, 40.0}) d.add_measurement(v);
    EXPECT_EQ(d.history_len(), 3u);
    EXPECT_DOUBLE_EQ(*d.average(), 30.0);
    // EMA with factor 2/(3+1) = 0.5: 10 → 15 → 22.5 → 31.25
    EXPECT_DOUBLE_EQ(*d.smoothed(), 31.25);
    EXPECT_DOUBLE_EQ(*d.value(), 40.0);
}

TEST(Diagnostics, PluginsMeasureFramesEntitiesAndInjectedLoad) {
    struct Script final : SystemLoadSource {
        int calls = 0;
        SystemLoad sample() override {
            ++calls;
            return SystemLoad{0.5, 12.0, 1.5, 40.0};
        }
    };
    auto script = std::make_shared<Script>();
    App app;
    app.insert_resource(ManualClock{20ms, {}});
    app.add_plugins(FrameTimeDiagnosticsPlugin{}, EntityCountDiagnosticsPlugin{},
                    SystemInformationDiagnosticsPlugin{120, 100ms, script});
    app.world().spawn(Transform{});
    app.run_frames(10);
    auto& store = app.world().resource<DiagnosticsStore>();
    EXPECT_DOUBLE_EQ(*store.get("fps")->average(), 50.0);
    EXPECT_DOUBLE_EQ(*store.get("entity_count")->value(), 1.0);
    EXPECT_EQ(script->calls, 2) << "first frame, then once per 100 ms";
    EXPECT_DOUBLE_EQ(*store.get("system/mem_usage")->smoothed(), 40.0);
}

TEST(Diagnostics, ProcParsersAndLoads) {
    auto cpu0 = proc::parse_stat("cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    auto cpu1 = proc::parse_stat("cpu  200 0 200 1300 300 0 0 0 0 0\n");
    ASSERT_TRUE(cpu0 && cpu1);
    EXPECT_EQ(cpu0->total, 1000u);
    EXPECT_EQ(cpu0->idle, 800u);
    auto ticks = proc::parse_self_stat_ticks("1234 (my (odd) prog) S 1 2 3 4 5 6 7 8 9 10 111 22 0 0");
    ASSERT_TRUE(ticks);
    EXPECT_EQ(*ticks, 133u);
    auto mem = proc::parse_meminfo("MemTotal:       16000 kB\nMemFree: 1 kB\nMemAvailable:   4000 kB\n");
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->available_kb, 4000u);
    EXPECT_EQ(proc::parse_status_rss_kb("Name:\tx\nVmRSS:\t  800 kB\n"), 800u);
    for (const char* bad : {"", "intr 1 2", "cpu x y z"}) EXPECT_FALSE(proc::parse_stat(bad)) << bad;
    EXPECT_FALSE(proc::parse_self_stat_ticks("1234 (truncated"));
    EXPECT_FALSE(proc::parse_meminfo("MemTotal: 0 kB\nMemAvailable: 0 kB\n"));

    SystemLoad load = proc::load_between({*cpu0, 100, *mem, 800}, {*cpu1, 180, *mem, 800});
    EXPECT_DOUBLE_EQ(*load.system_cpu, 20.0);  // 1000 more ticks, 800 of them idle
    EXPECT_DOUBLE_EQ(*load.process_cpu, 8.0);
    EXPECT_DOUBLE_EQ(*load.system_mem, 75.0);
    EXPECT_DOUBLE_EQ(*load.process_mem, 5.0);
}

TEST(Diagnostics, OsSourceGivesPercentages) {
    auto source = make_os_load_source();
    source->sample();
    SystemLoad load = source->sample();
    ASSERT_TRUE(load.system_mem.has_value());
    EXPECT_GT(*load.system_mem, 0.0);
    EXPECT_LE(*load.system_mem, 100.0);
    ASSERT_TRUE(load.process_mem.has_value());
    EXPECT_GT(*load.process_mem, 0.0);
}

// ---------------------------------------------------------------------- log

TEST(Log, RecordsBeforeTheDefaultPluginsAreDroppedLaterOnesPrinted) {
    base::out::CaptureLines lines;
    base::log::info("skydeck", "Starting Skydeck");
    {
        Headless h;
        base::log::info("skydeck", "after plugins");
        base::log::debug("skydeck", "filtered out");
    }
    ASSERT_EQ(lines.lines().size(), 1u);
    EXPECT_NE(lines.lines()[0].find(" INFO skydeck: after plugins"), std::string::npos) << lines.lines()[0];
}

TEST(Log, TargetFilterPicksTheMostSpecificTarget) {
    base::out::CaptureLines lines;
    auto sink = stdout_log_sink(base::log::Level::Info, "engine=error,engine::window=debug");
    sink({base::log::Level::Info, "engine::ecs", "hidden"});
    sink({base::log::Level::Debug, "engine::window", "shown 1"});
    sink({base::log::Level::Info, "skydeck", "shown 2"});
    sink({base::log::Level::Info, "engineering", "shown 3"});
    ASSERT_EQ(lines.lines().size(), 3u);
    EXPECT_NE(lines.lines()[2].find("engineering: shown 3"), std::string::npos);
}
