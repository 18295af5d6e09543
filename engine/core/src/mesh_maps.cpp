// What environment meshes and textures need beyond the plain data: tangents for normal maps and
// mipmaps for textures seen small. Both run where the data is made (the glTF loader's thread).
#include "engine/mesh.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

// sRGB bytes as linear light in steps of 1/65535, and back to the nearest byte: fine enough for
// the darkest steps, and a 2×2 average is a sum and a shift.
const std::array<std::uint16_t, 256>& srgb_to_linear() {
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            float c = static_cast<float>(i) / 255.0f;
            float l = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
            // NOLINTNEXTLINE(bugprone-incorrect-roundings): never negative, so +0.5 rounds
            t[i] = static_cast<std::uint16_t>(l * 65535.0f + 0.5f);
        }
        return t;
    }();
    return table;
}

const std::vector<std::uint8_t>& linear_to_srgb() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(65536);
        for (std::size_t i = 0; i < t.size(); ++i) {
            float l = static_cast<float>(i) / 65535.0f;
            float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
            t[i] = static_cast<std::uint8_t>(std::clamp(c * 255.0f + 0.5f, 0.0f, 255.0f));
        }
        return t;
    }();
    return table;
}

// Any unit vector at right angles to `n`.
glm::vec3 perpendicular(glm::vec3 n) {
    glm::vec3 axis = std::abs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    return glm::normalize(glm::cross(axis, n));
}

}  // namespace

void Mesh::generate_tangents(std::uint8_t texcoord) {
    const std::size_t n = positions.size();
    const std::vector<glm::vec2>& set = texcoord == 1 ? uvs1 : uvs;
    std::vector<glm::vec3> along_u(n, glm::vec3(0.0f)), along_v(n, glm::vec3(0.0f));
    if (set.size() == n)
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
            if (i0 >= n || i1 >= n || i2 >= n) continue;
            glm::vec3 e1 = positions[i1] - positions[i0], e2 = positions[i2] - positions[i0];
            glm::vec2 d1 = set[i1] - set[i0], d2 = set[i2] - set[i0];
            float det = d1.x * d2.y - d2.x * d1.y;
            float area = glm::length(glm::cross(e1, e2));
            if (std::abs(det) < 1e-12f || area <= 0.0f) continue;  // no UV direction to follow
            glm::vec3 du = (e1 * d2.y - e2 * d1.y) / det, dv = (e2 * d1.x - e1 * d2.x) / det;
            // Each face counts by its area, whatever its UV scale.
            if (float l = glm::length(du); l > 0.0f) du *= area / l;
            if (float l = glm::length(dv); l > 0.0f) dv *= area / l;
            for (std::uint32_t i : {i0, i1, i2}) {
                along_u[i] += du;
                along_v[i] += dv;
            }
        }
    tangents.assign(n, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    for (std::size_t i = 0; i < n; ++i) {
        glm::vec3 normal = i < normals.size() && glm::length(normals[i]) > 0.0f ? glm::normalize(normals[i])
                                                                                : glm::vec3(0, 0, 1);
        glm::vec3 t = along_u[i] - normal * glm::dot(normal, along_u[i]);
        t = glm::length(t) > 1e-8f ? glm::normalize(t) : perpendicular(normal);
        // The image's up is towards smaller v.
        float w = glm::dot(glm::cross(normal, t), -along_v[i]) < 0.0f ? -1.0f : 1.0f;
        tangents[i] = glm::vec4(t, w);
    }
}

namespace {

// One row of the next level: each texel the mean of the 2×2 below it (`step` bytes to its right
// neighbour, none in a one-texel-wide image), colours as light when they are sRGB.
template <bool Srgb>
void halve_row(const std::uint8_t* top, const std::uint8_t* bottom, std::size_t step, std::uint32_t width,
               std::uint8_t* out) {
    const auto& decode = srgb_to_linear();
    const auto& encode = linear_to_srgb();
    for (std::uint32_t x = 0; x < width; ++x, top += 8, bottom += 8, out += 4)
        for (std::size_t c = 0; c < 4; ++c) {
            if (Srgb && c < 3) {
                const unsigned sum = unsigned{decode[top[c]]} + decode[top[c + step]] + decode[bottom[c]] +
                                     decode[bottom[c + step]];
                out[c] = encode[(sum + 2) / 4];
            } else {
                out[c] = static_cast<std::uint8_t>(
                    (unsigned{top[c]} + top[c + step] + bottom[c] + bottom[c + step] + 2) / 4);
            }
        }
}

}  // namespace

void Image::generate_mipmaps(bool srgb) {
    mips.clear();
    mips_generation = generation;
    if (width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return;
    std::uint32_t w = width, h = height;
    const std::uint8_t* src = rgba.data();
    std::vector<std::uint8_t> row;
    while (w > 1 || h > 1) {
        // Halved, rounding down: only a side of one texel has no second one to average.
        const std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        const std::size_t pitch = std::size_t{w} * 4, step = w > 1 ? 4 : 0;
        // Each level is made a row at a time and appended: its bytes are written once.
        std::vector<std::uint8_t> level;
        level.reserve(std::size_t{nw} * nh * 4);
        row.resize(std::size_t{nw} * 4);
        for (std::uint32_t y = 0; y < nh; ++y) {
            const std::uint8_t* top = src + 2 * std::size_t{y} * pitch;
            const std::uint8_t* bottom = h > 1 ? top + pitch : top;
            if (srgb)
                halve_row<true>(top, bottom, step, nw, row.data());
            else
                halve_row<false>(top, bottom, step, nw, row.data());
            level.insert(level.end(), row.begin(), row.end());
        }
        mips.push_back(std::move(level));
        src = mips.back().data();
        w = nw;
        h = nh;
    }
}

}  // namespace engine
