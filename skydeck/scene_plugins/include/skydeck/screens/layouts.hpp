#pragma once
// Many screens at once: a grid of rows and columns that bends into an arc facing the viewer
// when it is wide or tall, and saved layouts restored onto the monitors connected now.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "common_qov/data/rendering_window.hpp"
#include "engine/transform.hpp"

namespace skydeck::screens {

// Every screen's starting turn, half around x: its front faces +z (the camera) and the top row
// of the picture is at the top. Single-precision cos(pi/2) is the w.
inline const glm::quat kScreenHalfTurn{-4.371139e-8f, 1.0f, 0.0f, 0.0f};

// The size in the world of a screen for a source of `width` × `height` pixels at a camera field
// of view of `fov` degrees: the longer side is fov / 45 × 6 units, the aspect ratio kept. A source
// without a size gives 0 × 0.
glm::vec2 screen_world_size(float width, float height, float fov);

// The placement of each window of a grid with `columns` columns, in order: row by row from the
// origin towards +x and -y, each window stepping by its own screen's size plus a small gap.
// Up to 2 × 2 the grid is flat; wider or taller grids bend into an arc whose centre column sits
// deeper and whose outer columns turn toward the middle. Empty when there is nothing to place
// or the column count is below 1.
std::vector<engine::Transform> grid_transforms(std::span<const common_qov::RenderingWindow> windows,
                                               std::int32_t columns, float fov);

// The grid (rows, columns) that a reset of `count` screens asks for: as square as it can be,
// with small counts taken from a table (3 and 4 screens give 2 × 2, 5 and 6 give 2 × 3, 7 to 9
// give 3 × 3).
std::pair<std::int32_t, std::int32_t> reset_grid_shape(std::size_t count);

// The monitor that each saved screen is shown on, in the states' order: the first remaining
// monitor of the saved screen's width and height, else the last remaining one; each monitor is
// used once. None when there are fewer monitors than saved screens.
std::optional<std::vector<common_qov::RenderingWindow>> layout_monitors(
    std::span<const common_qov::ArDisplaySetupState> states, std::vector<common_qov::RenderingWindow> monitors);

}  // namespace skydeck::screens
