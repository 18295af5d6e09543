#pragma once
// Pointer input on a screen: a press selects it, a click reaches what it shows.
#include "engine/picking.hpp"
#include "engine/system.hpp"
#include "skydeck/data/app_state.hpp"

namespace skydeck::screens {

// Selects the pressed screen while display control is on.
void pointer_down(engine::On<engine::Pointer<engine::Press>> press, engine::ResMut<data::AppState> app_state);
// Passes a click to the captured window, or moves the desktop cursor to the clicked point.
void pointer_click(engine::On<engine::Pointer<engine::Click>> click, engine::World& world);

}  // namespace skydeck::screens
