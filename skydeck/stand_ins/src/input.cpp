#include "skydeck/input/input.hpp"

#include <array>
#include <utility>

#include "common_qov/persistent_init.hpp"

namespace skydeck::input {

using base::KeyCode;
using base::KeyId;
using data::InputAction;

bool should_block_input(engine::Option<engine::Res<engine::UiPassWants>> wants) { return wants && wants->any(); }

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

hotkey::GlobalHotKeys default_global_hotkeys() {
    using hotkey::HotkeyAction;
    hotkey::GlobalHotKeys h;
    h.hotkeys[HotkeyAction::BackToArSpace] = std::vector<KeyId>{KeyId{KeyCode::SuperLeft}, KeyId{KeyCode::KeyE}};
    h.hotkeys[HotkeyAction::BringAppToCurrentDisplay] = std::nullopt;
    h.hotkeys[HotkeyAction::Recenter] = std::nullopt;
    h.mouse_shortcuts[HotkeyAction::BackToArSpace] = base::HookButton{base::HookButton::Kind::Middle};
    h.mouse_shortcuts[HotkeyAction::BringAppToCurrentDisplay] = std::nullopt;
    h.mouse_shortcuts[HotkeyAction::Recenter] = std::nullopt;
    return h;
}

void InputControllerPlugin::build(engine::App& app) {
    app.insert_resource(common_qov::init_persistent("ar_space_keybindings", default_input_controller()));
}

void HotkeyPlugin::build(engine::App& app) {
    app.add_message<HotKeyEvent>();
    app.insert_resource(common_qov::init_persistent("global_keybindings", default_global_hotkeys()));
}

}  // namespace skydeck::input
