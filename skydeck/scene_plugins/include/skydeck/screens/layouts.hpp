#pragma once
// Many screens at once: a grid of the given monitors, or a saved layout.
#include "engine/mesh.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "skydeck/data/triggers.hpp"
#include "skydeck/scene_plugins/resources.hpp"
#include "skydeck/screens/video_renderer.hpp"

namespace skydeck::screens {

void observe_activate_ar_space_display_setup_trigger(
    engine::On<data::ActivateArSpaceDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture);
void observe_activate_fixed_display_setup_trigger(
    engine::On<data::ActivateFixedDisplaySetupTrigger> trigger, engine::Commands commands,
    engine::ResMut<engine::Assets<engine::Image>> images, engine::ResMut<engine::Assets<engine::Mesh>> meshes,
    engine::Option<engine::Res<AppSettingsPersistent>> settings, engine::Res<ScreenCapture> capture,
    engine::Query<const VideoRendererInfo&, engine::Transform&> screens);

}  // namespace skydeck::screens
