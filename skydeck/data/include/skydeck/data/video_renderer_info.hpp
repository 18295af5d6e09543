#pragma once
// What every screen entity knows about itself: the window or monitor it shows, its image and
// mesh, the pixel size it was sized for, its size in the world and how far it bends.
#include <cstdint>

#include "engine/assets.hpp"
#include "engine/mesh.hpp"
#include "records/rendering_window.hpp"

namespace skydeck::data {

struct VideoRendererInfo {
    records::RenderingWindow rendering_window;  // its `id` identifies the screen
    engine::Handle<engine::Image> image;
    engine::Handle<engine::Mesh> mesh;  // written over in place, never swapped
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    float world_width = 0.0f;
    float world_height = 0.0f;
    float curvature = 0.0f;  // 0 flat .. 1 half a circle
};

// A screen's grid mesh, bent around the vertical axis by `curvature` (clamped to 0..1, where 1
// is half a cylinder whose arc is `width` long). Its front, the side the normals and the
// counter-clockwise winding face, is -z; u grows with x and v with y.
engine::Mesh create_curved_screen_mesh(float width, float height, float curvature);

}  // namespace skydeck::data
