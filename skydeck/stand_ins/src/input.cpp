#include "skydeck/input/input.hpp"

namespace skydeck::input {

void ControllerUiPlugin::build(engine::App& app) { app.init_resource<engine::UiPassWants>(); }

}  // namespace skydeck::input
