// The pointer handling of screens is attached here.
#include "skydeck/screens/pointer.hpp"

namespace skydeck::screens {

void pointer_down(engine::On<engine::Pointer<engine::Press>> /*press*/, engine::ResMut<data::AppState> /*app_state*/) {}

void pointer_click(engine::On<engine::Pointer<engine::Click>> /*click*/, engine::World& /*world*/) {}

}  // namespace skydeck::screens
