#pragma once
// Recentering: the camera jumps in front of a screen (digit keys 1 to 9, or the next screen with
// the Recenter key binding or hotkey) and the head pose of that moment becomes straight ahead.
#include <cstddef>

#include "engine/engine.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/scene_plugins/glasses/glasses_manager.hpp"
#include "skydeck/scene_plugins/screens/rendering_window_manager.hpp"

namespace skydeck::scene_plugins {

void recenter_screen(engine::Local<std::size_t> index, engine::Res<engine::ButtonInput<base::KeyId>> keyboard,
                     engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras,
                     engine::Query<const engine::Transform&, engine::With<screens::VideoRendererInfo>,
                                   engine::Without<engine::Camera>>
                         screens,
                     engine::Res<input::InputControllerPersistent> controller,
                     engine::Option<engine::ResMut<glasses::GlassStatePersistent>> glass_state,
                     engine::MessageReader<input::HotKeyEvent> hotkeys);

struct RecenterPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::scene_plugins
