#pragma once
// The platform's answers for pointer clicks: where the virtual screen starts and where a
// window's client area lies within its captured picture.
#include <cstdint>

#include <glm/glm.hpp>

namespace skydeck::screens {

glm::ivec2 platform_virtual_screen_origin();
glm::ivec2 platform_client_area_origin(std::uint32_t window_id);

}  // namespace skydeck::screens
