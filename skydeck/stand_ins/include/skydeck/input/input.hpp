#pragma once
// Input, hotkeys and the control menu's edit state: the run condition that gates scene input,
// the scene's key and mouse control, and the global hotkeys. The menu itself is
// skydeck/controller_ui.
#include "engine/app.hpp"
#include "engine/ui.hpp"
#include "skydeck/input/hotkey.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/input/ui_state.hpp"
