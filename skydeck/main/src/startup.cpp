#include "skydeck/main/startup.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <variant>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "common_qov/storage_manager.hpp"
#include "skydeck/glasses/glasses_manager.hpp"
#include "skydeck/input/input.hpp"
#include "skydeck/scene_plugins/popup.hpp"
#include "skydeck/scene_plugins/recenter.hpp"
#include "skydeck/scene_plugins/scene_setup.hpp"
#include "skydeck/scene_plugins/ui_connector.hpp"
#include "skydeck/screens/rendering_window_manager.hpp"

namespace skydeck {

engine::RenderSettings configure_gpu(const data::ArSpaceArgs& args, const std::filesystem::path& working_dir) {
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
            settings.dx12_compiler = engine::Dx12Compiler{engine::Dx12Compiler::Kind::DynamicDxc, "dxcompiler.dll", "6.7"};
        else
            settings.dx12_compiler = engine::Dx12Compiler{engine::Dx12Compiler::Kind::Fxc, {}, {}};
    }
    if (!vulkan && !platform_has_dx12()) {
        base::out::line("Backends: {} (no Direct3D 12 on this platform: running on {})", engine::to_string(settings.backends),
                        engine::to_string(engine::Backends::only(engine::Backends::Vulkan)));
        settings.backends = engine::Backends::only(engine::Backends::Vulkan);
    } else {
        base::out::line("Backends: {}", engine::to_string(settings.backends));
    }
    base::out::line("GPU Power Preference: {}", engine::to_string(settings.power_preference));
    base::out::line("DXCompiler: {}", engine::to_string(settings.dx12_compiler));
    return settings;
}

void compose(engine::App& app, engine::DefaultPlugins defaults, const data::ArSpaceArgs& args,
             const common_qov::CliArgs& cli_args, common_qov::MonitorSystem& monitors) {
    // Resources, in this order.
    app.insert_resource(data::AppState{});
    app.insert_resource(input::UiState{});
    std::filesystem::path storage = common_qov::storage_dir();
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
    app.add_plugins(std::move(defaults), scene_plugins::SceneSetupPlugin{}, scene_plugins::UiConnectorPlugin{});
    // Mesh picking belongs to the screens' back end; nothing to add here yet.
    app.add_plugins(screens::RenderingWindowManagerPlugin{}, input::InputControllerPlugin{},
                    glasses::GlassesManagerPlugin{}, input::ControllerUiPlugin{}, scene_plugins::RecenterPlugin{},
                    scene_plugins::PopupPlugin{}, input::HotkeyPlugin{},
                    engine::FrameTimeDiagnosticsPlugin{120}, engine::EntityCountDiagnosticsPlugin{120},
                    engine::SystemInformationDiagnosticsPlugin{});
}

int run_skydeck(int argc, const char* const* argv) {
    base::log::info("skydeck", "Starting Skydeck");
    auto parsed = data::parse_ar_space_args(argc, argv);
    if (auto* exit = std::get_if<data::ArgsExit>(&parsed)) return exit->status;
    const auto& args = std::get<data::ArSpaceArgs>(parsed);
    common_qov::CliArgs cli_args = common_qov::parse_cli_args(args.json).value_or(common_qov::CliArgs{});

    engine::App app;
    engine::DefaultPlugins defaults;
    defaults.assets.settings.unapproved_path_mode = engine::UnapprovedPathMode::Allow;
    defaults.assets.settings.mode = engine::AssetSettings::Mode::Background;
    defaults.window.primary_window = std::nullopt;
    defaults.window.exit_condition = engine::ExitCondition::DontExit;
    defaults.window.close_when_requested = true;
    std::error_code cwd_error;
    defaults.render.settings = configure_gpu(args, std::filesystem::current_path(cwd_error));
    // Until the desktop back ends are wired in, the frame loop runs on the headless window shell
    // and the null renderer, paced at about 60 frames a second.
    base::out::line("Window shell: headless, renderer: {}", defaults.render.renderer->name());
    compose(app, std::move(defaults), args, cli_args, common_qov::platform_monitor_system());
    app.set_runner([](engine::App& a) {
        while (true) {
            if (auto exit = a.update()) return *exit;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    app.run();
    return 0;
}

}  // namespace skydeck
