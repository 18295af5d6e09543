#pragma once
// The rendering window manager owns the screens in the scene. Other features raise the screen
// triggers (skydeck/data/triggers.hpp); the observers here show a window, remove one and frame
// all screens with the camera. Every frame the texture update runs, and screens follow their
// monitors out of the monitor list and back.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/app.hpp"
#include "engine/camera.hpp"
#include "engine/mesh.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/resources.hpp"
#include "skydeck/scene_plugins/screens/layouts.hpp"
#include "skydeck/scene_plugins/screens/pointer.hpp"
#include "skydeck/scene_plugins/screens/video_renderer.hpp"

namespace skydeck::screens {

// The half turn about x every new screen gets, so its front faces +z with the picture upright.
inline const glm::quat kScreenRotation{-4.371139e-8f, 1.0f, 0.0f, 0.0f};  // glm takes w first
// Gap between the right-most screen's right edge and a new screen (world units).
inline constexpr float kScreenGap = 0.2f;

// Shows the window: replaces a screen of the same id in its place, otherwise right of the
// right-most screen (the origin for the first).
void observe_activate_monitor(
    engine::On<data::ActivateMonitorTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture,
    engine::Query<engine::Entity, const engine::Transform&, const VideoRendererInfo&, const VideoRenderer&>
        screens);
// Removes every screen of the window's id; the renderer ends when none is left.
void observe_deactivate_monitor(
    engine::On<data::DeactivateMonitorTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Query<engine::Entity, const VideoRendererInfo&, const VideoRenderer&> screens,
    engine::MessageWriter<engine::AppExit> exit);
// Moves the camera 8 units in front of the screens' mean position.
void observe_zoom_out_camera_trigger(
    engine::On<data::ZoomOutCameraTrigger> trigger,
    engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras,
    engine::Query<const engine::Transform&, engine::With<VideoRendererInfo>, engine::Without<engine::Camera>>
        screens);

// A monitor of the list as the screens last read it: a new size needs a new capture, since a
// capture keeps the box it started with.
struct ListedMonitor {
    std::uint32_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ListedMonitor&) const = default;
};

// What `follow_screen_monitors` keeps between frames: the monitor list as last read, and the
// window shell's monitors as last seen, whose changes make it read the list again.
struct ScreenMonitors {
    std::optional<std::vector<ListedMonitor>> listed;
    std::vector<engine::Monitor> shell;
};

// Screens follow their monitors. The list is read again when the window shell's monitors
// change (one added, removed, or changed in place): a screen whose monitor has left turns grey,
// its capture stopped, and a popup names the monitor; when a monitor of that id is listed again,
// or is listed at another size, the screen captures it anew. A capture that ends by itself
// while its monitor is listed (switched off and on again between two readings, or refused) is
// started again: at once after a capture that showed frames, then after 0.5 s of frames,
// doubling up to 8 s while starts keep ending without a frame; only the first failure of such a
// row says why.
void follow_screen_monitors(engine::Commands commands, engine::Local<ScreenMonitors> seen,
                            engine::Res<engine::Time> time,
                            engine::Query<const engine::Monitor&> shell_monitors,
                            engine::Query<engine::Entity, engine::Added<engine::Monitor>> added,
                            engine::RemovedComponents<engine::Monitor> removed,
                            engine::Option<engine::Res<MonitorSystemRef>> monitors,
                            engine::ResMut<engine::Assets<engine::Image>> images,
                            engine::Res<ScreenCapture> capture,
                            engine::Query<engine::Entity, const VideoRendererInfo&, VideoRenderer&> screens);

// The camera's field of view the screens are laid out for: the settings' once loaded, else the
// default's.
float field_of_view(const engine::Option<engine::Res<AppSettingsPersistent>>& settings);

// The wait before a screen's capture is started again after `failed_starts` starts in a row
// that ended without a frame.
engine::Duration capture_restart_delay(std::uint32_t failed_starts);

// At the end of the frame that ends the program (the UI app's Exit, a stop signal, the menu's
// exit, the window closed, the last screen removed): every capture thread stopped and waited
// for, while the window shell and the renderer still stand.
void stop_captures_on_exit(engine::MessageReader<engine::AppExit> exits, engine::Res<ScreenCapture> capture);

struct RenderingWindowManagerPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::screens
