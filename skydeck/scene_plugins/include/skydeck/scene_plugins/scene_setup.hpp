#pragma once
// The visible scene: the window on the glasses' monitor, the camera, the loading screen, the
// start-up content, the full-screen switch, the system information text and the cursor icon.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common_qov/data/transform.hpp"
#include "engine/engine.hpp"
#include "records/cli_args.hpp"
#include "records/rendering_window.hpp"
#include "skydeck/data/ar_space_args.hpp"
#include "skydeck/input/ui_state.hpp"
#include "skydeck/scene_plugins/resources.hpp"

namespace skydeck::scene_plugins {

inline constexpr const char* kSceneSetupTarget = "skydeck::scene_plugins::scene_setup";
inline constexpr const char* kWindowTitle = "NuvikXR ArSpace";

// The glasses' monitor once found, until the window goes full screen on it.
struct DesiredMonitor {
    std::optional<engine::MonitorSelection> monitor;
};
// Whether the renderer has compiled every pipeline it was asked for (set in Extract).
struct PipelinesReady {
    bool ready = false;
};

// Counts the set-ups of the scene; the loading-screen and full-screen steps start over when it
// moves, so a window opened again after its monitor came back behaves like the first one.
struct SetupGeneration {
    std::uint32_t value = 0;
};

// On the primary window: the monitor it was opened on.
struct MonitorRef {
    engine::Entity monitor;
};
struct LoadingScreen {};
struct SystemInfoText {};
// The root of one immersive environment, with the environment's name.
struct SceneComponent {
    std::string name;
};

// The start-up arguments as `update` reads them.
struct ArgParams {
    const records::CliArgs& cli_args;
    const data::ArSpaceArgs& ar_space_args;
    input::UiState& ui_state;
};

// The placement of the named environment; a name not yet known is stored at the origin, ten
// times its size.
common_qov::Transform find_immersive_asset(ImmersiveScenePersistent& scene, const std::string& name);

// What `update` keeps between frames.
struct UpdateState {
    bool set_up = false;
    std::vector<records::RenderingWindow> pending;  // monitors waiting to be shown, one a frame
};

// Systems.
void update(engine::World& world, engine::Commands commands, engine::Local<UpdateState> state,
            engine::Query<engine::Entity, const engine::Monitor&, engine::Added<engine::Monitor>> added,
            engine::RemovedComponents<engine::Monitor> removed);
void update_pipelines_ready(engine::World& world);
struct LoadingCounter {
    std::uint8_t ready_frames = 0;
    std::uint32_t generation = 0;
};
struct FullScreenDelay {
    std::uint32_t frames = 0;
    bool done = false;
    std::uint32_t generation = 0;
};

void remove_windows_loading_state(engine::Commands commands, engine::Res<PipelinesReady> ready,
                                  engine::Res<SetupGeneration> generation,
                                  engine::Local<LoadingCounter> counter,
                                  engine::Query<engine::Entity, engine::With<LoadingScreen>> loading);
void set_full_screen_on_windows_after_delay(
    engine::Local<FullScreenDelay> state, engine::Res<SetupGeneration> generation,
    engine::Query<engine::Window&, engine::With<engine::PrimaryWindow>> windows,
    engine::ResMut<DesiredMonitor> desired, engine::Option<engine::Res<PipelinesReady>> ready);
void handle_window_close(engine::MessageReader<engine::WindowCloseRequested> requests,
                         engine::MessageWriter<engine::AppExit> exit);
bool show_system_info_enabled(engine::Res<AppSettingsPersistent> settings);
void update_system_info_text(engine::World& world);
void update_cursor_icon(engine::Res<engine::ButtonInput<base::MouseKey>> buttons,
                        engine::Query<engine::CursorIcon&> icons);
// The system information string from the diagnostics and the entity count.
std::string system_info_text(const engine::DiagnosticsStore& diagnostics, std::uint32_t entity_count);

struct SceneSetupPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::scene_plugins
