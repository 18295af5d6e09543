#pragma once
// The size a screen's texture needs: how many pixels of the display one texture width and one
// texture height of its mesh cover, and the number of halvings of the source that still give a
// texel to each of those pixels.
#include "engine/mesh.hpp"

#include <glm/glm.hpp>

#include <optional>

namespace engine::detail {

// Display pixels per texture width (x) and per texture height (y) where the mesh shows them
// largest, through `model_view_proj` onto a `viewport` of pixels. None when that cannot be told:
// no texture coordinates, or part of the mesh at or behind the eye.
std::optional<glm::vec2> projected_texture_size(const Mesh& mesh, const glm::mat4& model_view_proj,
                                                glm::vec2 viewport);

// Halvings of a `source`-sized texture (at most `max_shift`) that still keep at least `needed`
// texels; from `current`, it grows at once but shrinks only past a margin, so a need that
// hovers at a step does not rebuild the texture every frame.
unsigned fit_shift(glm::uvec2 source, std::optional<glm::vec2> needed, unsigned current,
                   unsigned max_shift = 4);

// Halvings of a `source`-sized texture that bring both its sides within `largest`.
unsigned shift_within(glm::uvec2 source, glm::uvec2 largest);

}  // namespace engine::detail
