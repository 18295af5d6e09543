#include "skydeck/scene_plugins/recenter.hpp"

#include <array>
#include <vector>

namespace skydeck::scene_plugins {

void recenter_screen(engine::Local<std::size_t> index, engine::Res<engine::ButtonInput<base::KeyId>> keyboard,
                     engine::Query<engine::Transform&, engine::With<engine::Camera>> cameras,
                     engine::Query<const engine::Transform&, engine::With<screens::VideoRendererInfo>,
                                   engine::Without<engine::Camera>>
                         screens,
                     engine::Res<input::InputControllerPersistent> controller,
                     engine::Option<engine::ResMut<glasses::GlassStatePersistent>> glass_state,
                     engine::MessageReader<input::HotKeyEvent> hotkeys) {
    std::vector<engine::Transform> targets;
    for (const engine::Transform& t : screens) targets.push_back(t);
    if (targets.empty()) return;  // hotkeys stay unread until there is a screen

    bool hotkey = false;
    for (const auto& event : hotkeys.read())
        if (event.action == hotkey::HotkeyAction::Recenter) hotkey = true;

    static constexpr std::array<base::KeyCode, 9> kDigits = {
        base::KeyCode::Digit1, base::KeyCode::Digit2, base::KeyCode::Digit3,
        base::KeyCode::Digit4, base::KeyCode::Digit5, base::KeyCode::Digit6,
        base::KeyCode::Digit7, base::KeyCode::Digit8, base::KeyCode::Digit9};
    bool digit = false;
    for (std::size_t d = 1; d <= kDigits.size(); ++d) {
        if (keyboard->just_pressed(kDigits[d - 1]) && d <= targets.size()) {
            *index = d - 1;
            digit = true;
        }
    }
    bool binding = controller->get().is_action_just_pressed(data::InputAction::Recenter, *keyboard);

    if (hotkey || binding)
        *index = (*index + 1) % targets.size();
    else if (!digit)
        return;

    const engine::Transform& target = targets[*index % targets.size()];
    auto camera = cameras.single();
    if (!camera) return;
    engine::Transform& cam = *camera;
    cam.translation = target.translation + 5.0f * target.forward();
    cam.look_at(target.translation, {0.0f, 1.0f, 0.0f});
    if (glass_state) {
        auto& state = glass_state->get_mut();
        state.glasses_reference = state.quat;
        state.camera_base_rotation = {cam.rotation.x, cam.rotation.y, cam.rotation.z, cam.rotation.w};
    }
}

void RecenterPlugin::build(engine::App& app) {
    using namespace engine;
    app.add_systems(Update, system(recenter_screen).run_if(not_(input::should_block_input)));
}

}  // namespace skydeck::scene_plugins
