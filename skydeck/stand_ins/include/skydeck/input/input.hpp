#pragma once
// Input, hotkeys and the control menu as far as the shell needs them: the menu's edit state,
// the run condition that gates scene input, the hotkey message, the movable marker and the
// plugins that open the two key-binding files. This stand-in moves nothing; the input
// subsystem replaces it (the menu is skydeck/controller_ui).
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "engine/app.hpp"
#include "engine/ui.hpp"
#include "lodex/persistent.hpp"
#include "skydeck/controller_ui/ui_state.hpp"
#include "skydeck/data/input_controller.hpp"
#include "skydeck/hotkey/global_hotkeys.hpp"

namespace skydeck::input {

// The control menu's edit state (not persisted); the menu owns it.
using controller_ui::UiState;

// True while the in-scene menu wanted the pointer or the keyboard in its last pass.
bool should_block_input(engine::Option<engine::Res<engine::UiPassWants>> wants);

struct HotKeyEvent {
    hotkey::HotkeyAction action;
};

// Entities that the keyboard and mouse move.
struct InputControllableEntity {
    glm::vec3 velocity{0.0f};
};

using InputControllerPersistent = lodex::Persistent<data::InputController>;
using GlobalHotKeysPersistent = lodex::Persistent<hotkey::GlobalHotKeys>;

// Each action bound to its one default key; Left and Right grab; speeds 1.0, 0.02, 5.0, 15.0.
data::InputController default_input_controller();
// BackToArSpace on SuperLeft+KeyE and the middle button; the other two without keys or button.
hotkey::GlobalHotKeys default_global_hotkeys();

// Opens "ar_space_keybindings".
struct InputControllerPlugin {
    void build(engine::App& app);
};
// Opens "global_keybindings" and registers HotKeyEvent.
struct HotkeyPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::input
