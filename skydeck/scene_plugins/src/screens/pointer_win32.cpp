#include "skydeck/scene_plugins/screens/pointer_platform.hpp"

#include <windows.h>

namespace skydeck::screens {

glm::ivec2 platform_virtual_screen_origin() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
}

// A window is captured with its frame: the client area starts where its top-left client point
// lies within the window's rectangle.
glm::ivec2 platform_client_area_origin(std::uint32_t window_id) {
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window_id));
    RECT frame{};
    POINT client{0, 0};
    if (!IsWindow(window) || !GetWindowRect(window, &frame) || !ClientToScreen(window, &client))
        return {0, 0};
    return {client.x - frame.left, client.y - frame.top};
}

}  // namespace skydeck::screens
