#include "engine/input.hpp"

namespace engine {

void keyboard_input_system(ResMut<ButtonInput<base::KeyId>> keys, MessageReader<KeyboardInput> input,
                           MessageReader<KeyboardFocusLost> focus_lost) {
    keys->clear();
    for (const KeyboardInput& k : input.read()) {
        if (k.state == ButtonState::Pressed)
            keys->press(k.key);
        else
            keys->release(k.key);
    }
    if (!focus_lost.is_empty()) {
        focus_lost.clear();
        keys->release_all();
    }
}

void mouse_button_input_system(ResMut<ButtonInput<base::MouseKey>> buttons,
                               MessageReader<MouseButtonInput> input) {
    buttons->clear();
    for (const MouseButtonInput& b : input.read()) {
        if (b.state == ButtonState::Pressed)
            buttons->press(b.button);
        else
            buttons->release(b.button);
    }
}

void InputPlugin::build(App& app) {
    app.init_resource<ButtonInput<base::KeyId>>()
        .init_resource<ButtonInput<base::MouseKey>>()
        .add_message<KeyboardInput>()
        .add_message<KeyboardFocusLost>()
        .add_message<MouseButtonInput>()
        .add_message<MouseMotion>()
        .add_message<MouseWheel>()
        .add_message<PinchGesture>()
        .add_systems(PreUpdate, system(keyboard_input_system).named("keyboard_input_system"),
                     system(mouse_button_input_system).named("mouse_button_input_system"));
}

}  // namespace engine
