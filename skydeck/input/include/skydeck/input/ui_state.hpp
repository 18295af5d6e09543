#pragma once
// The control menu's edit state (not persisted) and the run condition that keeps the scene's
// own input quiet while the menu wants the pointer or the keyboard.
#include "engine/system.hpp"
#include "engine/ui.hpp"
#include "skydeck/data/ui_state.hpp"

namespace skydeck::input {

// The menu's fields live with the records (skydeck/data/ui_state.hpp), below both the menu and
// scene input.
using controller_ui::UiState;

// True while the in-scene menu wanted the pointer or the keyboard in its last pass (any of its
// five flags). Users gate their systems with its negation.
bool should_block_input(engine::Option<engine::Res<engine::UiPassWants>> wants);

}  // namespace skydeck::input
