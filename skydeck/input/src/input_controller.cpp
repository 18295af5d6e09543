#include "skydeck/input/input_controller.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "skydeck/data/triggers.hpp"

namespace skydeck::input {

using base::KeyCode;
using base::KeyId;
using data::InputAction;

namespace {

constexpr glm::vec3 kWorldX{1.0f, 0.0f, 0.0f};
constexpr glm::vec3 kWorldY{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kWorldZ{0.0f, 0.0f, 1.0f};

// Screens move this far along world Z per frame while Forward or Back is held, and per wheel line.
constexpr float kScreenStep = 0.2f;
// World units per pixel of a drag that moves a screen, radians per pixel of one that turns it.
constexpr float kDragMove = 0.02f;
constexpr float kDragTurn = 0.004f;
// World units along Z per unit of pinch.
constexpr float kPinchStep = 1.5f;
// Below this squared speed a decaying velocity stops.
constexpr float kRestSpeedSquared = 0.000001f;
// Mouse look turns by the sensitivity over this, in radians per pixel.
constexpr float kMouseLookDivisor = 180.0f;
constexpr float kCurvatureStep = 0.1f;

// Turning about a world axis: the turn goes on the left.
void turn_world(engine::Transform& t, glm::vec3 axis, float angle) {
    t.rotation = glm::normalize(glm::angleAxis(angle, axis) * t.rotation);
}

float axis(bool positive, bool negative) {
    return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
}

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Puts the target back as it was when a frame's move left it, or its velocity, not finite
// (absurd speeds or sensitivities in a hand-edited file): a lost screen cannot be found again.
class KeepFinite {
  public:
    KeepFinite(engine::Transform& transform, InputControllableEntity& controllable)
        : transform_(transform),
          controllable_(controllable),
          transform_before_(transform),
          velocity_before_(controllable.velocity) {}
    ~KeepFinite() {
        const glm::quat& r = transform_.rotation;
        if (finite(transform_.translation) && finite(glm::vec3(r.x, r.y, r.z)) && std::isfinite(r.w) &&
            finite(controllable_.velocity))
            return;
        transform_ = transform_before_;
        controllable_.velocity = finite(velocity_before_) ? velocity_before_ : glm::vec3(0.0f);
    }
    KeepFinite(const KeepFinite&) = delete;
    KeepFinite& operator=(const KeepFinite&) = delete;

  private:
    engine::Transform& transform_;
    InputControllableEntity& controllable_;
    engine::Transform transform_before_;
    glm::vec3 velocity_before_;
};

}  // namespace

bool should_block_input(engine::Option<engine::Res<engine::UiPassWants>> wants) {
    return wants && wants->any();
}

data::InputController default_input_controller() {
    static constexpr std::array<std::pair<InputAction, KeyCode>, 12> kDefaults = {{
        {InputAction::Forward, KeyCode::KeyW},
        {InputAction::Back, KeyCode::KeyS},
        {InputAction::Left, KeyCode::KeyA},
        {InputAction::Right, KeyCode::KeyD},
        {InputAction::Up, KeyCode::KeyE},
        {InputAction::Down, KeyCode::KeyQ},
        {InputAction::Run, KeyCode::ShiftLeft},
        {InputAction::Recenter, KeyCode::KeyR},
        {InputAction::StartCalibration, KeyCode::Space},
        {InputAction::CurvatureIncrease, KeyCode::KeyC},
        {InputAction::CurvatureDecrease, KeyCode::KeyV},
        {InputAction::SyncDisplaysPositions, KeyCode::KeyP},
    }};
    data::InputController c;
    for (const auto& [action, code] : kDefaults) c.key_bindings[action] = {KeyId{code}};
    c.mouse_key_grab_to_move = base::MouseKey{base::MouseKey::Kind::Left};
    c.mouse_key_grab_to_rotate = base::MouseKey{base::MouseKey::Kind::Right};
    c.sensitivity = 1.0f;
    c.rotation_sensitivity = 0.02f;
    c.walk_speed = 5.0f;
    c.run_speed = 15.0f;
    return c;
}

void accumulate_mouse_input(engine::ResMut<AccumulatedMouseMotion> motion,
                            engine::ResMut<AccumulatedMouseScroll> scroll,
                            engine::MessageReader<engine::MouseMotion> motions,
                            engine::MessageReader<engine::MouseWheel> wheels) {
    motion->delta = glm::vec2(0.0f);
    for (const auto& m : motions.read()) motion->delta += m.delta;

    scroll->delta = glm::vec2(0.0f);
    scroll->unit = engine::MouseScrollUnit::Line;
    bool first = true;
    for (const auto& w : wheels.read()) {
        glm::vec2 d{w.x, w.y};
        if (first) {
            scroll->unit = w.unit;
            scroll->delta = d;
            first = false;
        } else if (w.unit == scroll->unit) {
            scroll->delta += d;
        } else {
            // Mixed units in one frame: count everything in lines.
            if (scroll->unit == engine::MouseScrollUnit::Pixel) scroll->delta *= kScrollPixelToLine;
            if (w.unit == engine::MouseScrollUnit::Pixel) d *= kScrollPixelToLine;
            scroll->unit = engine::MouseScrollUnit::Line;
            scroll->delta += d;
        }
    }
}

void run_input_controller(engine::Res<engine::Time> time, engine::Res<AccumulatedMouseMotion> motion,
                          engine::Res<engine::ButtonInput<base::MouseKey>> buttons,
                          engine::Res<AccumulatedMouseScroll> scroll,
                          engine::Res<engine::ButtonInput<base::KeyId>> keys,
                          engine::MessageReader<engine::PinchGesture> pinches,
                          engine::ResMut<data::AppState> app_state,
                          engine::Option<engine::ResMut<GlassStatePersistent>> glass_state,
                          engine::Res<InputControllerPersistent> controller,
                          engine::Query<engine::Transform&, InputControllableEntity&> targets) {
    const data::InputController& c = controller->get();

    // The selected screen, else the camera.
    const bool screen = app_state->selected_display.has_value();
    std::optional<engine::Entity> target = screen ? app_state->selected_display : app_state->camera;
    if (!target) return;
    auto found = targets.get(*target);
    if (!found) {
        // A selected screen that is gone (removed while held) would keep the camera from ever
        // being the target again: no button release can clear it past this point.
        if (screen) app_state->selected_display.reset();
        return;
    }
    auto [transform, controllable] = *found;
    KeepFinite keep_finite(transform, controllable);

    // Grab buttons count only for a screen.
    const bool move_held = screen && buttons->pressed(c.mouse_key_grab_to_move);
    const bool rotate_held = screen && buttons->pressed(c.mouse_key_grab_to_rotate);

    // Axes.
    auto held = [&](InputAction action) { return c.is_action_pressed(action, *keys); };
    const float forward = axis(held(InputAction::Forward), held(InputAction::Back));
    const float right = axis(held(InputAction::Right), held(InputAction::Left));
    const float up = axis(held(InputAction::Up), held(InputAction::Down));

    // Velocity: as fast diagonally as straight on; once the keys are let go it decays per
    // frame, not per second.
    const glm::vec3 direction{right, up, forward};
    if (direction != glm::vec3(0.0f)) {
        const float speed = held(InputAction::Run) ? c.run_speed : c.walk_speed;
        controllable.velocity = glm::normalize(direction) * speed;
    } else {
        controllable.velocity *= 1.0f - std::clamp(controllable.damping, 0.0f, 1.0f);
        if (glm::dot(controllable.velocity, controllable.velocity) < kRestSpeedSquared)
            controllable.velocity = glm::vec3(0.0f);
    }

    // Pinch, whatever the target.
    for (const auto& pinch : pinches.read()) transform.translation.z -= kPinchStep * pinch.delta;

    // Keys move or turn the target.
    if (rotate_held) {
        if (right != 0.0f) turn_world(transform, kWorldY, right * c.rotation_sensitivity);
        if (forward != 0.0f) turn_world(transform, kWorldX, -forward * c.rotation_sensitivity);
        if (up != 0.0f) turn_world(transform, kWorldZ, up * c.rotation_sensitivity);
    } else if (screen && forward != 0.0f) {
        transform.translation.z += kScreenStep * forward;
    } else {
        const glm::vec3& v = controllable.velocity;
        transform.translation += (transform.right() * v.x + kWorldY * v.y + transform.forward() * v.z) *
                                 static_cast<float>(time->delta_secs());
    }

    const glm::vec2 d = motion->delta;
    if (!screen) {
        // Mouse look. The camera turns with the grab-to-move button itself: the grab flags
        // above only ever hold for a screen.
        if (d == glm::vec2(0.0f)) return;
        if (buttons->pressed(c.mouse_key_grab_to_move)) {
            const float yaw = -d.x * c.sensitivity / kMouseLookDivisor;
            const float pitch = -d.y * c.sensitivity / kMouseLookDivisor;
            const glm::quat turned = glm::normalize(glm::angleAxis(yaw, kWorldY) * transform.rotation *
                                                    glm::angleAxis(pitch, kWorldX));
            if (!finite(glm::vec3(turned.x, turned.y, turned.z)) || !std::isfinite(turned.w)) return;
            transform.rotation = turned;
            if (glass_state) {
                // Head tracking carries on from the turned camera.
                data::GlassState& state = glass_state->get_mut();
                state.glasses_reference = state.quat;
                const glm::quat& r = transform.rotation;
                state.camera_base_rotation = {r.x, r.y, r.z, r.w};
            }
        }
        return;
    }

    // A selected screen: releasing either main button lets it go (after this frame).
    if (buttons->just_released(base::MouseKey{base::MouseKey::Kind::Left}) ||
        buttons->just_released(base::MouseKey{base::MouseKey::Kind::Right}))
        app_state->selected_display.reset();
    if (move_held && d != glm::vec2(0.0f)) {
        transform.translation.x += kDragMove * d.x;
        transform.translation.y -= kDragMove * d.y;
    }
    if (rotate_held && d != glm::vec2(0.0f)) {
        if (std::abs(d.x) > std::abs(d.y))
            turn_world(transform, kWorldY, kDragTurn * d.x);
        else
            turn_world(transform, kWorldX, kDragTurn * d.y);
    }
    float s = scroll->delta.y;
    if (scroll->unit == engine::MouseScrollUnit::Pixel) s *= kScrollPixelToLine;
    if (s != 0.0f) transform.translation.z += kScreenStep * s;
}

void update_curvature(engine::Res<data::AppState> app_state,
                      engine::Res<engine::ButtonInput<base::KeyId>> keys,
                      engine::Res<InputControllerPersistent> controller,
                      engine::Query<data::VideoRendererInfo&> screens,
                      engine::ResMut<engine::Assets<engine::Mesh>> meshes) {
    if (!app_state->selected_display) return;
    auto found = screens.get(*app_state->selected_display);
    if (!found) return;
    data::VideoRendererInfo& info = *found;
    if (!meshes->contains(info.mesh)) return;

    const data::InputController& c = controller->get();
    auto rebuild = [&] {
        meshes->insert(info.mesh,
                       data::create_curved_screen_mesh(info.world_width, info.world_height, info.curvature));
    };
    // Stepping up from 0 in 32-bit floats passes 1 by a hair (1.0000001), so it wraps to 0
    // without ever showing 1; stepping down wraps just below 0 to 1.
    if (c.is_action_just_pressed(InputAction::CurvatureIncrease, *keys)) {
        info.curvature += kCurvatureStep;
        if (info.curvature > 1.0f) info.curvature = 0.0f;
        rebuild();
    }
    if (c.is_action_just_pressed(InputAction::CurvatureDecrease, *keys)) {
        info.curvature -= kCurvatureStep;
        if (info.curvature < 0.0f) info.curvature = 1.0f;
        rebuild();
    }
}

void input_controller_listener(engine::Res<engine::ButtonInput<base::KeyId>> keys,
                               engine::Res<InputControllerPersistent> controller,
                               engine::MessageWriter<ar_bridge::FusionCommand> fusion_commands,
                               engine::Commands commands) {
    const data::InputController& c = controller->get();
    if (c.is_action_just_pressed(InputAction::StartCalibration, *keys)) {
        base::out::line("Starting calibration");
        fusion_commands.write(ar_bridge::FusionCommand::StartCalibration);
    }
    if (c.is_action_just_pressed(InputAction::SyncDisplaysPositions, *keys)) {
        base::out::line("Syncing displays positions");
        commands.trigger(data::SyncDisplayPositionsTrigger{});
    }
}

void InputControllerPlugin::build(engine::App& app) {
    using namespace engine;
    app.insert_resource(common_qov::init_persistent("ar_space_keybindings", default_input_controller()));
    app.init_resource<AccumulatedMouseMotion>().init_resource<AccumulatedMouseScroll>();
    app.add_message<ar_bridge::FusionCommand>();
    app.add_systems(PreUpdate, accumulate_mouse_input);
    app.add_systems(Update, systems(run_input_controller, update_curvature, input_controller_listener)
                                .run_if(not_(should_block_input)));
}

}  // namespace skydeck::input
