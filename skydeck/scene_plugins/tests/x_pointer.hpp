#pragma once
// Where the X server's pointer is now (kept apart: Xlib's macros clash with the test framework).
#include <glm/glm.hpp>

namespace skydeck::screens {

// Root-window coordinates of the pointer on $DISPLAY; (-1, -1) without a display.
glm::ivec2 pointer_position();

}  // namespace skydeck::screens
