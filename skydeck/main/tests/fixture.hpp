#pragma once
// The renderer as start-up composes it, on the headless window shell, the null renderer, a
// manual clock, a scripted monitor list and a temporary storage folder.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/epsilon.hpp>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/scripted_monitor_system.hpp"
#include "common_qov/storage_manager.hpp"
#include "engine/engine.hpp"
#include "records/messages.hpp"
#include "records/testing/rendering_window.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/main/startup.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"
#include "testsupport/temp_env.hpp"

namespace skydeck::testing {

inline common_qov::MonitorInfo monitor_info(std::uint32_t id, std::int32_t x) {
    common_qov::MonitorInfo m;
    m.id = id;
    m.device_name = "\\\\.\\DISPLAY" + std::to_string(id);
    m.x = x;
    m.width = 1920;
    m.height = 1080;
    m.frequency = 60.0f;
    return m;
}

// Two points or directions equal to within 1e-4 in each component.
inline bool near(glm::vec3 a, glm::vec3 b) {
    return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}

inline engine::Monitor engine_monitor(std::uint32_t id, std::int32_t x, std::optional<std::string> name) {
    engine::Monitor m;
    m.name = std::move(name);
    m.physical_position = {x, 0};
    m.physical_size = {1920, 1080};
    m.native_id = id;
    return m;
}

// The glasses bridge with the test holding the worker's ends: what it was made with, and the
// commands that reached it. Made before composition, it stands in for the real worker.
struct ScriptedBridge {
    explicit ScriptedBridge(engine::App& app) {
        app.insert_resource(glasses::BridgeFactory{
            [this](auto k, auto folder) { return make(std::move(k), std::move(folder)); }});
    }
    ScriptedBridge(const ScriptedBridge&) = delete;
    ScriptedBridge& operator=(const ScriptedBridge&) = delete;

    std::optional<records::ArDeviceType> kind;
    std::filesystem::path data_folder;
    std::optional<base::Receiver<glasses::FusionCommand>> commands;
    std::optional<base::Sender<glasses::FusionEvent>> events;

    glasses::ArBridge make(std::optional<records::ArDeviceType> k, std::filesystem::path folder) {
        kind = std::move(k);
        data_folder = std::move(folder);
        auto [command_tx, command_rx] = base::bounded<glasses::FusionCommand>(ar_bridge::kCommandCapacity);
        auto [event_tx, event_rx] = base::bounded<glasses::FusionEvent>(ar_bridge::kEventCapacity);
        commands.emplace(std::move(command_rx));
        events.emplace(std::move(event_tx));
        return glasses::ArBridge::from_channels(std::move(command_tx), std::move(event_rx));
    }
    std::vector<glasses::FusionCommand> sent() {
        std::vector<glasses::FusionCommand> out;
        while (commands)
            if (auto c = commands->try_recv())
                out.push_back(*c);
            else
                break;
        return out;
    }
};

// Screens capture nothing in these tests: no target is listed and no capturer can be built.
inline screens::ScreenCapture no_capture() {
    screens::ScreenCapture c;
    c.backend.list_targets = [] { return std::vector<vidra::CaptureTarget>{}; };
    c.backend.build_capturer =
        [](const vidra::CaptureOptions&) -> base::Result<vidra::Capturer, vidra::CaptureError> {
        return base::make_unexpected(vidra::CaptureError::NotSupported);
    };
    c.frame_size = [](const records::RenderingWindow&) { return std::optional<vidra::FrameSize>{}; };
    return c;
}

struct Renderer {
    testsupport::TempEnv env;  // first: the storage folder must exist before composition
    base::out::CaptureLines lines;
    std::shared_ptr<engine::HeadlessWindowShell> shell = std::make_shared<engine::HeadlessWindowShell>();
    std::shared_ptr<engine::NullRenderer> null_renderer;
    common_qov::ScriptedMonitorSystem monitors;
    engine::App app;
    ScriptedBridge bridge{app};

    explicit Renderer(const records::CliArgs& cli = {}, const data::ArSpaceArgs& args = {},
                      std::vector<std::uint64_t> pipelines = {},
                      engine::Duration step = std::chrono::milliseconds(100))
        : null_renderer(std::make_shared<engine::NullRenderer>(std::move(pipelines))) {
        // Three monitors side by side: ids 1, 2 (the glasses), 3.
        monitors.monitor_list = {monitor_info(1, 0), monitor_info(2, 1920), monitor_info(3, 3840)};
        app.insert_resource(engine::ManualClock{step, {}});
        app.insert_resource(no_capture());
        app.insert_resource(input::inert_hook_listener());  // the desktop's keys stay out of these tests
        engine::DefaultPlugins defaults = renderer_default_plugins();
        defaults.window.shell = shell;
        defaults.render.renderer = null_renderer;
        defaults.assets.settings.mode = engine::AssetSettings::Mode::Synchronous;
        compose(app, std::move(defaults), args, cli, monitors);
        app.add_systems(engine::First, send_from_outbox<records::ClientMessage>,
                        send_from_outbox<input::HotKeyEvent>);
    }

    // Messages written early in the next frame, before the renderer's own systems run.
    template <class M>
    struct Outbox {
        std::vector<M> items;
    };
    template <class M>
    static void send_from_outbox(engine::Option<engine::ResMut<Outbox<M>>> outbox,
                                 engine::MessageWriter<M> writer) {
        if (!outbox) return;
        for (auto& m : outbox->items) writer.write(std::move(m));
        outbox->items.clear();
    }
    template <class M>
    void send(M message) {
        world().template init_resource<Outbox<M>>().items.push_back(std::move(message));
    }
    ~Renderer() { base::log::clear_sink(); }

    // The platform's storage folder: below the temporary XDG folders here, the prefix's under Wine.
    std::filesystem::path storage() const { return common_qov::path_from_utf8(common_qov::storage_dir()); }

    engine::World& world() { return app.world(); }
    template <class... T>
    std::size_t count() {
        return engine::Query<engine::Entity, engine::With<T>...>(world()).count();
    }
    void connect_all() {
        shell->connect_monitor(engine_monitor(1, 0, "A"), true);
        shell->connect_monitor(engine_monitor(2, 1920, "B"));
        shell->connect_monitor(engine_monitor(3, 3840, "C"));
    }
    std::vector<std::string> printed() { return lines.lines(); }
    std::size_t printed_count(const std::string& line) {
        std::size_t n = 0;
        for (const auto& l : lines.lines()) n += l == line ? 1u : 0u;
        return n;
    }
    bool printed_starting(const std::string& prefix) {
        for (const auto& l : lines.lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// The rendering window of the glasses' monitor (id 2), as the UI app names it.
inline records::RenderingWindow glasses_window(std::uint32_t id = 2, bool enabled = true) {
    return records::samples::monitor(id).enabled(enabled);
}

inline records::CliArgs started_by_ui() {
    records::CliArgs cli;
    cli.monitor = glasses_window();
    return cli;
}

}  // namespace skydeck::testing
