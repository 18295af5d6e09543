#pragma once
// The green outline around the selected screen, lying on the screen's edges and following its
// curve as the screen's mesh is built.
#include <vector>

#include <glm/glm.hpp>

#include "engine/transform.hpp"
#include "engine/world.hpp"

namespace skydeck::screens {

// sRGB (0, 128, 0), opaque.
inline constexpr glm::u8vec4 kOutlineColor{0, 128, 0, 255};
// How wide the outline's lines are drawn, in world units.
inline constexpr float kOutlineThickness = 0.04f;

// The outline of a screen of `width` × `height` world units bent by `curvature`, placed by
// `placement`: the points of its top (+height/2) and bottom (-height/2) edges at the mesh's
// columns, in column order, in world space. The sides join the first and the last points.
struct OutlinePoints {
    std::vector<glm::vec3> top;
    std::vector<glm::vec3> bottom;
};
OutlinePoints outline_points(float width, float height, float curvature, const engine::Transform& placement);

// The entity that draws the outline (one at most); it takes no pointer hits.
struct SelectionOutline {
    float width = 0.0f;
    float height = 0.0f;
    float curvature = 0.0f;
    float thickness = 0.0f;  // in the screen's own units, so the lines look alike at any scale
    bool operator==(const SelectionOutline&) const = default;
};

// Per frame: outlines the screen that `AppState` selects, or hides the outline when there is no
// selected screen (none selected, or the selected entity is not a screen).
void highlight_frame(engine::World& world);

}  // namespace skydeck::screens
