#include "skydeck/scene_plugins/screens/pointer_platform.hpp"

namespace skydeck::screens {

// X11's virtual screen is the root window, whose corner is the desktop's origin.
glm::ivec2 platform_virtual_screen_origin() {
    return {0, 0};
}

// A window is captured as its own client window, without the window manager's frame.
glm::ivec2 platform_client_area_origin(std::uint32_t) {
    return {0, 0};
}

}  // namespace skydeck::screens
