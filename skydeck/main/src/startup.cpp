#include "skydeck/main/startup.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <variant>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/cli_args.hpp"
#include "common_qov/persistent_init.hpp"
#include "common_qov/storage_manager.hpp"
#include "engine/desktop_backends.hpp"
#include "engine/gpu_settings.hpp"
#include "engine/picking.hpp"
#include "skydeck/controller_ui/controller_ui.hpp"
#include "skydeck/data/fonts.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/input/ui_state.hpp"
#include "skydeck/main/stop_signals.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/popup.hpp"
#include "skydeck/scene_plugins/recenter.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"
#include "skydeck/scene_plugins/ui_connector.hpp"

namespace skydeck {
namespace {
void feed_headless_shell(engine::DefaultPlugins& defaults, common_qov::MonitorSystem& monitors);
}  // namespace

bool platform_has_dx12() {
    return engine::DesktopBackends::has_dx12();
}

bool platform_has_desktop_backends() {
    return true;
}

engine::RenderSettings configure_gpu(const data::ArSpaceArgs& args,
                                     const std::filesystem::path& working_dir) {
    engine::RenderSettings settings;
    bool vulkan = args.use_vulkan.value_or(false);
    settings.backends = engine::Backends::only(vulkan ? engine::Backends::Vulkan : engine::Backends::Dx12);
    const std::string& preference = args.gpu_preference.value_or("high");
    if (preference == "low")
        settings.power_preference = engine::PowerPreference::LowPower;
    else if (preference == "high")
        settings.power_preference = engine::PowerPreference::HighPerformance;
    if (!vulkan) {
        std::error_code error;
        if (std::filesystem::exists(working_dir / "dxcompiler.dll", error))
            settings.dx12_compiler =
                engine::Dx12Compiler{engine::Dx12Compiler::Kind::DynamicDxc, "dxcompiler.dll", "6.7"};
        else
            settings.dx12_compiler = engine::Dx12Compiler{engine::Dx12Compiler::Kind::Fxc, {}, {}};
    }
    engine::BackendChoice choice;
    if (auto chosen = engine::choose_backend(settings.backends, platform_has_dx12())) choice = *chosen;
    for (const std::string& line : gpu_lines(settings, choice, platform_has_desktop_backends()))
        base::out::line("{}", line);
    return settings;
}

std::vector<std::string> gpu_lines(const engine::RenderSettings& settings,
                                   const engine::BackendChoice& choice, bool desktop_backends) {
    std::vector<std::string> lines = engine::render_settings_lines(settings, choice);
    // The settings above are what was asked for; without a back end none of them draws.
    if (!desktop_backends) lines.emplace_back("No desktop back end in this build: running without a window");
    return lines;
}

std::optional<std::function<void(engine::App&)>> use_desktop_backends(
    engine::DefaultPlugins& defaults, std::shared_ptr<engine::MonitorList> monitors) {
    engine::DesktopOptions options;
    options.renderer.settings = defaults.render.settings;
    options.renderer.font_path = data::text_font_path();
    // Frame timings for measuring the renderer from outside (see the pose latency benchmark).
    if (const char* trace = std::getenv("SKYDECK_FRAME_TRACE")) options.renderer.frame_trace = trace;
    options.monitors = std::move(monitors);
    auto made = engine::DesktopBackends::create(std::move(options));
    if (!made) {
        const char* missing = "No GPU back end";
        switch (made.error().stage) {
            case engine::DesktopError::Stage::Backend: break;
            case engine::DesktopError::Stage::Shell: missing = "No desktop window shell"; break;
            case engine::DesktopError::Stage::Renderer: missing = "No Vulkan renderer"; break;
        }
        base::out::line("{} ({}): running headless", missing, made.error().reason);
        return std::nullopt;
    }
    base::out::line("Window shell: SDL, renderer: Vulkan on {}", made->renderer->device_name());
    defaults.window.shell = made->shell;
    defaults.render.renderer = made->renderer;
    return [desktop = std::move(*made)](engine::App& app) mutable { app.add_plugins(desktop); };
}

engine::DefaultPlugins renderer_default_plugins() {
    engine::DefaultPlugins defaults;
    defaults.assets.settings.unapproved_path_mode = engine::UnapprovedPathMode::Allow;
    defaults.assets.settings.mode = engine::AssetSettings::Mode::Background;
    defaults.window.primary_window = std::nullopt;
    defaults.window.exit_condition = engine::ExitCondition::DontExit;
    defaults.window.close_when_requested = true;
    return defaults;
}

void compose(engine::App& app, engine::DefaultPlugins defaults, const data::ArSpaceArgs& args,
             const records::CliArgs& cli_args, common_qov::MonitorSystem& monitors,
             std::optional<std::function<void(engine::App&)>> backend_plugin) {
    // Resources, in this order.
    app.insert_resource(data::AppState{});
    app.insert_resource(input::UiState{});
    const std::filesystem::path storage = common_qov::path_from_utf8(common_qov::storage_dir());
    const auto* bridge_factory = app.world().get_resource<glasses::BridgeFactory>();
    app.insert_resource(bridge_factory ? bridge_factory->make(cli_args.ar_device, storage)
                                       : glasses::ArBridge::create(cli_args.ar_device, storage));
    app.insert_resource(common_qov::init_persistent("app_settings", data::AppSettings{}));
    app.insert_resource(common_qov::init_persistent("immersive_scene", data::ImmersiveScene{}));
    app.insert_resource(common_qov::load_display_setups());
    app.insert_resource(cli_args);
    app.insert_resource(args);
    app.insert_resource(MonitorSystemRef{&monitors});

    // Plugins, in this order.
    app.add_plugins(std::move(defaults));
    if (backend_plugin) app.add_plugins(*backend_plugin);
    app.add_plugins(StopSignalPlugin{});
    add_scene_loaders(app);
    app.add_plugins(scene_plugins::SceneSetupPlugin{}, scene_plugins::UiConnectorPlugin{},
                    engine::MeshPickingPlugin{});
    app.add_plugins(screens::RenderingWindowManagerPlugin{}, input::InputControllerPlugin{},
                    glasses::GlassesManagerPlugin{}, controller_ui::ControllerUiPlugin{},
                    scene_plugins::RecenterPlugin{}, scene_plugins::PopupPlugin{}, input::HotkeyPlugin{},
                    engine::FrameTimeDiagnosticsPlugin{120}, engine::EntityCountDiagnosticsPlugin{120},
                    engine::SystemInformationDiagnosticsPlugin{});
}

std::vector<engine::Monitor> shell_monitors(std::vector<common_qov::MonitorInfo> list) {
    std::stable_partition(list.begin(), list.end(), [](const auto& info) { return info.primary; });
    std::vector<engine::Monitor> out;
    for (const auto& info : list) {
        engine::Monitor m;
        m.name = info.friendly_name ? *info.friendly_name : info.device_name;
        m.physical_position = {info.x, info.y};
        m.physical_size = {info.width, info.height};
        m.scale_factor = info.scale_factor > 0.0f ? info.scale_factor : 1.0;
        if (info.frequency > 0.0f)
            m.refresh_rate_millihertz = static_cast<std::uint32_t>(std::lround(info.frequency * 1000.0f));
        m.native_id = info.id;
        out.push_back(std::move(m));
    }
    return out;
}

DesktopMonitors unwatched_desktop_monitors() {
    // The process-wide instance outlives every reader.
    return {nullptr, std::shared_ptr<common_qov::MonitorSystem>(&common_qov::platform_monitor_system(),
                                                                [](common_qov::MonitorSystem*) {})};
}

int run_skydeck(int argc, const char* const* argv, const std::function<void(engine::App&)>& before_compose) {
    base::log::info("skydeck", "Starting Skydeck");
    auto parsed = data::parse_ar_space_args(argc, argv);
    if (auto* exit = std::get_if<data::ArgsExit>(&parsed)) return exit->status;
    const auto& args = std::get<data::ArSpaceArgs>(parsed);
    records::CliArgs cli_args = common_qov::parse_cli_args(args.json).value_or(records::CliArgs{});

    const DesktopMonitors monitors = desktop_monitors();
    engine::App app;
    engine::DefaultPlugins defaults = renderer_default_plugins();
    std::error_code cwd_error;
    defaults.render.settings = configure_gpu(args, std::filesystem::current_path(cwd_error));
    auto desktop = use_desktop_backends(defaults, monitors.list);
    if (!desktop) {
        // Without a display the frame loop runs on the headless window shell (fed with the
        // desktop's monitors, so scene setup still finds the glasses' one) and the null renderer.
        base::out::line("Window shell: headless, renderer: {}", defaults.render.renderer->name());
        feed_headless_shell(defaults, *monitors.system);
    }
    if (before_compose) before_compose(app);
    compose(app, std::move(defaults), args, cli_args, *monitors.system, std::move(desktop));
    // Nothing else paces a loop without vsync.
    app.set_runner(engine::paced_runner(std::chrono::milliseconds(16)));
    app.run();
    // However the loop ended, the link to the UI app closes before the process does.
    if (auto* socket = app.world().get_resource<scene_plugins::LocalSocket>())
        if (!scene_plugins::stop_socket_threads(*socket, std::chrono::seconds(2)))
            base::log::info("skydeck", "the socket thread did not stop in time");
    return 0;
}

namespace {
void feed_headless_shell(engine::DefaultPlugins& defaults, common_qov::MonitorSystem& monitors) {
    auto shell = std::make_shared<engine::HeadlessWindowShell>();
    for (const auto& info : monitors.monitors().value_or(std::vector<common_qov::MonitorInfo>{})) {
        engine::Monitor monitor;
        monitor.name = info.friendly_name.value_or(info.device_name);
        monitor.physical_position = {info.x, info.y};
        monitor.physical_size = {info.width, info.height};
        monitor.scale_factor = info.scale_factor;
        monitor.native_id = info.id;
        shell->connect_monitor(std::move(monitor), info.primary);
    }
    defaults.window.shell = shell;
}

}  // namespace

}  // namespace skydeck
