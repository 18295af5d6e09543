#include "engine/detail/texture_fit.hpp"

#include <algorithm>
#include <cmath>

#include "engine/detail/pixel_rows.hpp"

namespace engine::detail {

std::optional<glm::vec2> projected_texture_size(const Mesh& mesh, const glm::mat4& model_view_proj,
                                                glm::vec2 viewport) {
    if (mesh.uvs.size() < mesh.positions.size() || mesh.indices.size() < 3) return std::nullopt;
    // A step along the texture measured at a corner: a plane's picture is largest at its
    // nearest point, and that is a corner of one of its triangles.
    constexpr float kStep = 1.0f / 64.0f;
    const auto to_screen = [&](glm::vec3 p, glm::vec2& out) {
        const glm::vec4 clip = model_view_proj * glm::vec4(p, 1.0f);
        if (!(clip.w > 1e-4f)) return false;
        out = {(clip.x / clip.w + 1.0f) * 0.5f * viewport.x, (1.0f - clip.y / clip.w) * 0.5f * viewport.y};
        return std::isfinite(out.x) && std::isfinite(out.y);
    };
    glm::vec2 largest{0.0f};
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= mesh.positions.size() || b >= mesh.positions.size() || c >= mesh.positions.size()) continue;
        const glm::vec2 ta = mesh.uvs[a], tb = mesh.uvs[b], tc = mesh.uvs[c];
        const glm::vec2 du1 = tb - ta, du2 = tc - ta;
        const float det = du1.x * du2.y - du2.x * du1.y;
        if (std::fabs(det) < 1e-12f) continue;
        const glm::vec3 p1 = mesh.positions[b] - mesh.positions[a],
                        p2 = mesh.positions[c] - mesh.positions[a];
        // The triangle's positions per unit of u and of v.
        const glm::vec3 along_u = (p1 * du2.y - p2 * du1.y) / det;
        const glm::vec3 along_v = (p2 * du1.x - p1 * du2.x) / det;
        for (std::uint32_t corner : {a, b, c}) {
            const glm::vec3 p = mesh.positions[corner];
            glm::vec2 at, u, v;
            if (!to_screen(p, at) || !to_screen(p + along_u * kStep, u) || !to_screen(p + along_v * kStep, v))
                return std::nullopt;
            largest = glm::max(largest, glm::vec2(glm::length(u - at), glm::length(v - at)) / kStep);
        }
    }
    return largest;
}

unsigned fit_shift(glm::uvec2 source, std::optional<glm::vec2> needed, unsigned current, unsigned max_shift) {
    if (!needed) return 0;
    const auto fits = [&](unsigned shift, float margin) {
        return static_cast<float>(reduced_size(source.x, shift)) >= needed->x * margin &&
               static_cast<float>(reduced_size(source.y, shift)) >= needed->y * margin;
    };
    unsigned best = 0;
    while (best < max_shift && fits(best + 1, 1.0f)) ++best;
    if (best <= current) return best;
    constexpr float kShrinkMargin = 1.25f;
    unsigned shift = current;
    while (shift < best && fits(shift + 1, kShrinkMargin)) ++shift;
    return shift;
}

unsigned shift_within(glm::uvec2 source, glm::uvec2 largest) {
    largest = glm::max(largest, glm::uvec2(1));
    unsigned shift = 0;
    while (reduced_size(source.x, shift) > largest.x || reduced_size(source.y, shift) > largest.y) ++shift;
    return shift;
}

}  // namespace engine::detail
