#include "skydeck/scene_plugins/scene_setup.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/common_monitor_handler.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/scene_plugins/transforms.hpp"

namespace skydeck::scene_plugins {
namespace {

using engine::Entity;
using records::RenderingWindow;

// A path the asset server would read as a label or a source, not as a plain file.
bool is_plain_file_path(std::string_view path) {
    return path.find('#') == std::string_view::npos && path.find("://") == std::string_view::npos;
}

common_qov::MonitorSystem& monitors_of(engine::World& world) {
    return monitor_system(world.get_resource<MonitorSystemRef>());
}

void spawn_environments(engine::World& world, engine::Commands& commands, const records::CliArgs& cli) {
    auto& scene = world.resource<ImmersiveScenePersistent>();
    auto* assets = world.get_resource<engine::AssetServer>();
    for (const auto& asset : cli.immersive_assets) {
        base::out::line("Adding immersive asset: {}", jsonio::to_text(asset));
        common_qov::Transform transform = find_immersive_asset(scene, asset.name);
        if (!is_plain_file_path(asset.path) || assets == nullptr) {
            base::log::error(kSceneSetupTarget, "Cannot load immersive asset from {}", asset.path);
            continue;
        }
        auto handle = assets->load<engine::Scene>(asset.path + "#Scene0");
        commands.spawn(engine::SceneRoot{handle}, to_engine(transform), SceneComponent{asset.name});
    }
}

// The layout of the first screens; true when the run of `update` ends here.
bool choose_layout(engine::World& world, engine::Commands& commands, ArgParams args, UpdateState& state) {
    const records::CliArgs& cli = args.cli_args;
    if (cli.ar_space_display_setup) {
        const std::string& name = *cli.ar_space_display_setup;
        base::out::line("Ar Space Display Setup: {}", name);
        const auto& setups = world.resource<ArSpaceDisplaySetupPersistent>().get().setups;
        auto found = setups.find(name);
        if (found == setups.end()) {
            base::log::error(kSceneSetupTarget, "Ar Space Display Setup not found: {}", name);
        } else if (cli.initial_rendering_monitors.size() < found->second.size()) {
            base::log::error(kSceneSetupTarget, "Monitor count is less than transforms count");
        } else {
            commands.trigger(data::ActivateArSpaceDisplaySetupTrigger{name, found->second,
                                                                      cli.initial_rendering_monitors});
            args.ui_state.layout_name = name;
            base::out::line("Activated Ar Space Display Setup: {}", name);
            return true;
        }
    }
    if (cli.fixed_row_column) {
        auto [rows, columns] = *cli.fixed_row_column;
        base::out::line("Fixed Row Column: ({}, {})", rows, columns);
        commands.trigger(
            data::ActivateFixedDisplaySetupTrigger{cli.initial_rendering_monitors, rows, columns});
    } else if (!cli.initial_rendering_monitors.empty()) {
        for (const auto& monitor : cli.initial_rendering_monitors)
            if (monitor.properties.enabled) state.pending.push_back(monitor);
    } else if (auto monitor =
                   common_qov::monitor_at_index(args.ar_space_args.monitor_index, monitors_of(world))) {
        commands.trigger(data::ActivateMonitorTrigger{*monitor});
    }
    return false;
}

}  // namespace

common_qov::Transform find_immersive_asset(ImmersiveScenePersistent& scene, const std::string& name) {
    const auto& map = scene.get();
    if (auto found = map.find(name); found != map.end()) return found->second;
    common_qov::Transform placed;
    placed.scale = {10, 10, 10};
    (void)scene.update([&](data::ImmersiveScene& m) { m.emplace(name, placed); });
    return placed;
}

void update(engine::World& world, engine::Commands commands, engine::Local<UpdateState> state,
            engine::Query<Entity, const engine::Monitor&, engine::Added<engine::Monitor>> added,
            engine::RemovedComponents<engine::Monitor> removed) {
    // 1. One waiting monitor a frame.
    if (!state->pending.empty()) {
        RenderingWindow next = std::move(state->pending.front());
        state->pending.erase(state->pending.begin());
        commands.trigger(data::ActivateMonitorTrigger{std::move(next)});
    }

    ArgParams args{world.resource<records::CliArgs>(), world.resource<data::ArSpaceArgs>(),
                   world.resource<input::UiState>()};
    auto& desired = world.resource<DesiredMonitor>();

    // 2. Monitors reported since the last run.
    for (auto [monitor_entity, monitor] : added) {
        base::out::line("Monitor: {}", monitor.name.value_or("<no name>"));
        engine::Window window;
        window.title = kWindowTitle;
        if (const auto& glasses = args.cli_args.monitor) {
            if (!common_qov::is_monitor_at_point(*glasses, monitor.physical_position.x,
                                                 monitor.physical_position.y, monitors_of(world)))
                continue;
            base::out::line("Found Selected Monitor");
            window.position = engine::WindowPosition::centered(engine::MonitorSelection::of(monitor_entity));
            window.resizable = false;
            window.level = engine::WindowLevel::AlwaysOnTop;
            window.mode = engine::WindowMode::windowed();
            if (!desired.monitor) desired.monitor = engine::MonitorSelection::of(monitor_entity);
        }
        if (state->set_up) return;
        state->set_up = true;
        ++world.resource<SetupGeneration>().value;

        // Window.
        auto primary = engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>>(world).single();
        if (primary) {
            *primary = window;
        } else {
            commands.spawn(window, MonitorRef{monitor_entity}, engine::PrimaryWindow{},
                           engine::CursorIcon{engine::SystemCursorIcon::Pointer});
        }

        // Camera.
        float fov = world.resource<AppSettingsPersistent>().get().camera_fov_angle;
        engine::Camera camera;
        camera.hdr = true;
        Entity camera_entity =
            commands
                .spawn(engine::Transform::from_xyz(0, 0, 5).looking_at({0, 0, 0}, {0, 1, 0}), camera,
                       engine::Camera3d{},
                       engine::PerspectiveProjection{fov * 0.017453292f, 1.0f, 0.1f, 1000.0f},
                       engine::IsDefaultUiCamera{}, input::InputControllableEntity{})
                .id();
        world.resource<data::AppState>().camera = camera_entity;

        // Loading screen.
        commands
            .spawn(engine::Node{.width = engine::Val::percent(100),
                                .height = engine::Val::percent(100),
                                .justify_content = engine::JustifyContent::Center,
                                .align_items = engine::AlignItems::Center},
                   LoadingScreen{})
            .with_child(engine::Node{}, engine::Text{"Loading..."});

        // Start-up content.
        spawn_environments(world, commands, args.cli_args);
        if (choose_layout(world, commands, args, *state)) return;
    }

    // 3. The window's monitor went away. The window's camera and loading screen go with it, so
    // the next set-up has one camera and its own loading screen.
    for (Entity gone : removed.read()) {
        if (desired.monitor && desired.monitor->entity == gone) desired.monitor.reset();
        for (auto [window_entity, ref] : engine::Query<Entity, const MonitorRef&>(world)) {
            if (ref.monitor != gone) continue;
            base::out::line("Removing Window");
            commands.despawn(window_entity);
            state->set_up = false;
            auto& app_state = world.resource<data::AppState>();
            if (app_state.camera) commands.despawn(*app_state.camera);
            app_state.camera.reset();
            for (Entity loading : engine::Query<Entity, engine::With<LoadingScreen>>(world))
                commands.despawn(loading);
        }
    }
}

void update_pipelines_ready(engine::World& world) {
    auto* ready = world.get_resource<PipelinesReady>();
    if (ready == nullptr) return;
    auto* cache = world.get_resource<engine::PipelineCache>();
    ready->ready = cache == nullptr || cache->waiting_pipelines() == 0;
}

void remove_windows_loading_state(engine::Commands commands, engine::Res<PipelinesReady> ready,
                                  engine::Res<SetupGeneration> generation,
                                  engine::Local<LoadingCounter> counter,
                                  engine::Query<Entity, engine::With<LoadingScreen>> loading) {
    if (counter->generation != generation->value) *counter = LoadingCounter{0, generation->value};
    std::uint8_t& frames = counter->ready_frames;
    if (frames > 5) return;
    if (ready->ready) ++frames;
    if (frames == 5) {
        base::out::line("Pipelines is ready");
        for (Entity e : loading) commands.despawn(e);
    }
}

void set_full_screen_on_windows_after_delay(
    engine::Local<FullScreenDelay> state, engine::Res<SetupGeneration> generation,
    engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
    engine::ResMut<DesiredMonitor> desired, engine::Option<engine::Res<PipelinesReady>> ready_flag) {
    if (state->generation != generation->value) *state = FullScreenDelay{0, false, generation->value};
    auto& frames = state->frames;
    auto& done = state->done;
    if (done || !desired->monitor) return;
    auto window = windows.single();
    if (!window) return;
    ++frames;
    bool ready = ready_flag ? ready_flag->ready : true;
    if (frames >= 15 && ready) {
        engine::MonitorSelection monitor = *desired->monitor;
        desired->monitor.reset();
        base::out::line("Setting borderless (frame: {}, pipelines ready: {})", frames, ready);
        (*window).mode = engine::WindowMode::borderless_fullscreen(monitor);
        done = true;
    }
}

void handle_window_close(engine::MessageReader<engine::WindowCloseRequested> requests,
                         engine::MessageWriter<engine::AppExit> exit) {
    for (const auto& request : requests.read()) {
        (void)request;
        exit.write(engine::AppExit::success());
    }
}

bool show_system_info_enabled(engine::Res<AppSettingsPersistent> settings) {
    return settings->get().show_system_info;
}

std::string system_info_text(const engine::DiagnosticsStore& diagnostics, std::uint32_t entity_count) {
    std::string text = "System Info: \n";
    auto has = [&](const char* path) {
        const auto* d = diagnostics.get(path);
        return d != nullptr && d->history_len() > 0 ? d : nullptr;
    };
    if (const auto* fps = has("fps"))
        text += fmt::format("FPS: {:.0f} \n", std::round(fps->average().value_or(0.0)));
    auto load_line = [&](const char* process_path, const char* process_label, const char* system_path,
                         const char* system_label) {
        if (const auto* process = has(process_path)) {
            double v = process->smoothed().value_or(0.0);
            if (v > 0.0) text += fmt::format("{}: {:.2f}% \n", process_label, v);
        } else if (const auto* system = has(system_path)) {
            double v = system->smoothed().value_or(0.0);
            if (v > 0.0) text += fmt::format("{}: {:.2f}% \n", system_label, v);
        }
    };
    load_line("process/cpu_usage", "NuvikXR CPU", "system/cpu_usage", "System CPU");
    load_line("process/mem_usage", "NuvikXR RAM", "system/mem_usage", "System RAM");
    text += fmt::format("Entities: {}\n", entity_count);
    return text;
}

void update_system_info_text(engine::World& world) {
    const auto* diagnostics = world.get_resource<engine::DiagnosticsStore>();
    std::string text =
        system_info_text(diagnostics ? *diagnostics : engine::DiagnosticsStore{}, world.entity_count());
    bool any = false;
    for (auto [marker, shown] : engine::Query<const SystemInfoText&, engine::Text&>(world)) {
        (void)marker;
        shown.text = text;
        any = true;
    }
    if (!any)
        world.spawn(engine::Text{text},
                    engine::Node{.position_type = engine::PositionType::Absolute, .right = 10, .top = 10},
                    SystemInfoText{});
}

void update_cursor_icon(engine::Res<engine::ButtonInput<base::MouseKey>> buttons,
                        engine::Query<engine::CursorIcon&> icons) {
    using K = base::MouseKey::Kind;
    std::initializer_list<base::MouseKey> considered = {base::MouseKey{K::Left}, base::MouseKey{K::Right},
                                                        base::MouseKey{K::Middle}};
    std::optional<engine::SystemCursorIcon> icon;
    if (buttons->any_just_released(considered))
        icon = engine::SystemCursorIcon::Pointer;
    else if (buttons->any_just_pressed(considered))
        icon = engine::SystemCursorIcon::Move;
    if (!icon) return;
    for (engine::CursorIcon& c : icons) c.icon = *icon;
}

void SceneSetupPlugin::build(engine::App& app) {
    using namespace engine;
    app.add_systems(Update, update)
        .add_systems(Update, system(update_cursor_icon).run_if(not_(input::should_block_input)))
        .add_systems(Update, system(update_system_info_text).run_if(show_system_info_enabled))
        .insert_resource(DesiredMonitor{})
        .insert_resource(SetupGeneration{})
        .add_systems(Update, handle_window_close)
        .insert_resource(PipelinesReady{})
        .add_systems(Extract, update_pipelines_ready)
        .add_systems(Update, set_full_screen_on_windows_after_delay, remove_windows_loading_state);
}

}  // namespace skydeck::scene_plugins
