#pragma once
// Input, hotkeys and the control menu: the menu's edit state and the run condition that gates
// scene input, the scene's key and mouse control, and the global hotkeys. The menu plugin here
// only keeps the menu's wants-input flags; the control menu replaces it.
#include "engine/app.hpp"
#include "engine/ui.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/input/ui_state.hpp"

namespace skydeck::input {

// The menu's wants-input flags (the menu itself is not drawn here).
struct ControllerUiPlugin {
    void build(engine::App& app);
};

}  // namespace skydeck::input
