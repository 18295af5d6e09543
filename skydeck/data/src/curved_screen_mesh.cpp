#include <algorithm>
#include <cmath>
#include <limits>

#include "skydeck/data/video_renderer_info.hpp"

namespace skydeck::data {
namespace {

// Truncation toward zero into an unsigned count; negative and NaN products give 0.
std::uint32_t truncated_count(float product) {
    if (!(product > 0.0f)) return 0;
    if (product >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(product);
}

// Rows only subdivide the screen along its straight side, so beyond this many they add nothing;
// the bound keeps an absurd height (a field of view edited by hand) from filling the memory.
constexpr std::uint32_t kMostRows = 1024;

}  // namespace

engine::Mesh create_curved_screen_mesh(float width, float height, float curvature) {
    const float c = std::clamp(curvature, 0.0f, 1.0f);
    const float angle = 3.1415927f * c;
    const std::uint32_t columns = std::clamp(truncated_count(std::max(c, 0.1f) * (width * 10.0f)), 4u, 64u);
    const std::uint32_t rows = std::clamp(truncated_count(height * 10.0f), 1u, kMostRows);
    const bool flat = std::fabs(angle) < std::numeric_limits<float>::epsilon();
    const float radius = flat ? 0.0f : width / angle;  // the arc is as long as the width

    engine::Mesh mesh;
    const std::size_t vertices = std::size_t{rows + 1} * (columns + 1);
    mesh.positions.reserve(vertices);
    mesh.normals.reserve(vertices);
    mesh.uvs.reserve(vertices);
    for (std::uint32_t r = 0; r <= rows; ++r) {
        const float v = static_cast<float>(r) / static_cast<float>(rows);
        const float y = (v - 0.5f) * height;
        for (std::uint32_t k = 0; k <= columns; ++k) {
            const float u = static_cast<float>(k) / static_cast<float>(columns);
            if (flat) {
                mesh.positions.emplace_back((u - 0.5f) * width, y, 0.0f);
                mesh.normals.emplace_back(0.0f, 0.0f, -1.0f);
            } else {
                const float t = (u - 0.5f) * angle;
                mesh.positions.emplace_back(radius * std::sin(t), y, -radius * (1.0f - std::cos(t)));
                mesh.normals.emplace_back(std::sin(t), 0.0f, -std::cos(t));
            }
            mesh.uvs.emplace_back(u, v);
        }
    }
    mesh.indices.reserve(std::size_t{6} * rows * columns);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t k = 0; k < columns; ++k) {
            const std::uint32_t i0 = r * (columns + 1) + k, i1 = i0 + columns + 1;
            mesh.indices.insert(mesh.indices.end(), {i0, i1, i0 + 1, i0 + 1, i1, i1 + 1});
        }
    }
    return mesh;
}

}  // namespace skydeck::data
