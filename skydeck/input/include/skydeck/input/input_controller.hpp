#pragma once
// Driving the scene from the renderer window's own keyboard and mouse: the selected screen, or
// the camera when none is selected, moves and turns with the bound keys, mouse drags, the wheel
// and pinches; the curvature keys bend the selected screen; two keys start a calibration and
// line the desktop's monitors up with the screens.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "ar_bridge/fusion_event.hpp"
#include "base/keys.hpp"
#include "engine/app.hpp"
#include "engine/assets.hpp"
#include "engine/input.hpp"
#include "engine/mesh.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "lodex/persistent.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/glass_state.hpp"
#include "skydeck/data/input_controller.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/input/ui_state.hpp"

namespace skydeck::input {

// Entities that the keyboard and mouse move. The velocity (world units per second: x along the
// entity's right, y along world up, z along its forward) stays on the entity between frames and
// decays by `damping` each frame once the movement keys are let go.
struct InputControllableEntity {
    float damping = 0.5f;
    glm::vec3 velocity{0.0f};
};

using InputControllerPersistent = lodex::Persistent<data::InputController>;

// Each action bound to its one default key; Left and Right grab; speeds 1.0, 0.02, 5.0, 15.0.
data::InputController default_input_controller();

// The pointer motion (physical pixels) and the wheel turns of the current frame, summed from
// the frame's messages before Update. Wheel turns of both units in one frame are summed in lines.
struct AccumulatedMouseMotion {
    glm::vec2 delta{0.0f};
};
struct AccumulatedMouseScroll {
    engine::MouseScrollUnit unit = engine::MouseScrollUnit::Line;
    glm::vec2 delta{0.0f};
};

// One wheel line in pixels, the other way round: a pixel turn counts 1/16 of a line.
inline constexpr float kScrollPixelToLine = 0.0625f;

void accumulate_mouse_input(engine::ResMut<AccumulatedMouseMotion> motion,
                            engine::ResMut<AccumulatedMouseScroll> scroll,
                            engine::MessageReader<engine::MouseMotion> motions,
                            engine::MessageReader<engine::MouseWheel> wheels);

using GlassStatePersistent = lodex::Persistent<data::GlassState>;

// Moves and turns the selected screen, else the camera, from keys, drags, wheel and pinch.
void run_input_controller(engine::Res<engine::Time> time, engine::Res<AccumulatedMouseMotion> motion,
                          engine::Res<engine::ButtonInput<base::MouseKey>> buttons,
                          engine::Res<AccumulatedMouseScroll> scroll,
                          engine::Res<engine::ButtonInput<base::KeyId>> keys,
                          engine::MessageReader<engine::PinchGesture> pinches,
                          engine::ResMut<data::AppState> app_state,
                          engine::Option<engine::ResMut<GlassStatePersistent>> glass_state,
                          engine::Res<InputControllerPersistent> controller,
                          engine::Query<engine::Transform&, InputControllableEntity&> targets);

// Curvature steps of 0.1 on the selected screen, wrapping past 1 to 0 and below 0 to 1; the
// screen's mesh is rebuilt under its own handle.
void update_curvature(engine::Res<data::AppState> app_state,
                      engine::Res<engine::ButtonInput<base::KeyId>> keys,
                      engine::Res<InputControllerPersistent> controller,
                      engine::Query<data::VideoRendererInfo&> screens,
                      engine::ResMut<engine::Assets<engine::Mesh>> meshes);

// The calibration key asks the glasses bridge to calibrate; the sync key lines the desktop up.
void input_controller_listener(engine::Res<engine::ButtonInput<base::KeyId>> keys,
                               engine::Res<InputControllerPersistent> controller,
                               engine::MessageWriter<ar_bridge::FusionCommand> fusion_commands,
                               engine::Commands commands);

// Opens "ar_space_keybindings" and adds the three systems, quiet while the menu wants input.
struct InputControllerPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::input
