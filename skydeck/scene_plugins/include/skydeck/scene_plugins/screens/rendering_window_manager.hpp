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

// Screens of monitors that leave the monitor list and come back, checked when the monitors
// change (a monitor entity added or removed): a screen whose monitor has left turns grey, its
// capture stopped, and a popup names the monitor; when a monitor of that id is listed again,
// the screen captures it again. `listed` holds the ids of the list as last read.
void follow_screen_monitors(
    engine::Commands commands, engine::Local<std::optional<std::vector<std::uint32_t>>> listed,
    engine::Query<engine::Entity, engine::Added<engine::Monitor>> added,
    engine::RemovedComponents<engine::Monitor> removed,
    engine::Option<engine::Res<MonitorSystemRef>> monitors,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::Res<ScreenCapture> capture,
    engine::Query<engine::Entity, const VideoRendererInfo&, const VideoRenderer&> screens);

// At the end of the frame that ends the program (the UI app's Exit, a stop signal, the menu's
// exit, the window closed, the last screen removed): every capture thread stopped and waited
// for, while the window shell and the renderer still stand.
void stop_captures_on_exit(engine::MessageReader<engine::AppExit> exits, engine::Res<ScreenCapture> capture);

struct RenderingWindowManagerPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::screens
