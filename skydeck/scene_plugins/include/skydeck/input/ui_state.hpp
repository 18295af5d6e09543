#pragma once
// The control menu's edit state (not persisted) and the run condition that keeps the scene's
// own input quiet while the menu wants the pointer or the keyboard.
#include <optional>
#include <string>

#include "engine/system.hpp"
#include "engine/ui.hpp"
#include "skydeck/data/input_controller.hpp"

namespace skydeck::input {

struct UiState {
    std::string add_display_width = "1920";
    std::string add_display_height = "1080";
    std::optional<data::InputAction> capturing_key;
    std::optional<std::string> editing;
    std::string display_setup_name;  // the saved layout in use
};

// True while the in-scene menu wanted the pointer or the keyboard in its last pass (any of its
// five flags). Users gate their systems with its negation.
bool should_block_input(engine::Option<engine::Res<engine::UiPassWants>> wants);

}  // namespace skydeck::input
