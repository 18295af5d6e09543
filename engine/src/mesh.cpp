#include <engine/mesh.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace engine {

namespace {
// A grid of (columns+1) × (rows+1) vertices, two triangles per cell.
void grid_indices(Mesh& m, std::uint32_t columns, std::uint32_t rows) {
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c) {
            std::uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
            m.indices.insert(m.indices.end(), {a, d, b, b, d, e});
        }
}
}  // namespace

Mesh Mesh::rectangle(float width, float height) { return curved_rectangle(width, height, 0.0f, 1); }

Mesh Mesh::curved_rectangle(float width, float height, float radius, std::uint32_t segments) {
    Mesh m;
    segments = std::max(segments, 1u);
    for (std::uint32_t row = 0; row <= 1; ++row) {
        float y = row == 0 ? height / 2.0f : -height / 2.0f;  // top row first
        for (std::uint32_t i = 0; i <= segments; ++i) {
            float u = static_cast<float>(i) / static_cast<float>(segments);
            if (radius > 0.0f) {
                float theta = (u - 0.5f) * width / radius;
                m.positions.emplace_back(radius * std::sin(theta), y, radius - radius * std::cos(theta));
                m.normals.emplace_back(-std::sin(theta), 0.0f, std::cos(theta));
            } else {
                m.positions.emplace_back((u - 0.5f) * width, y, 0.0f);
                m.normals.emplace_back(0.0f, 0.0f, 1.0f);
            }
            m.uvs.emplace_back(u, static_cast<float>(row));
        }
    }
    grid_indices(m, segments, 1);
    return m;
}

Mesh Mesh::sphere(float radius, std::uint32_t rings, std::uint32_t sectors) {
    Mesh m;
    constexpr float pi = 3.14159265358979f;
    for (std::uint32_t r = 0; r <= rings; ++r) {
        float v = static_cast<float>(r) / static_cast<float>(rings);
        float phi = v * pi;
        for (std::uint32_t s = 0; s <= sectors; ++s) {
            float u = static_cast<float>(s) / static_cast<float>(sectors);
            float theta = u * 2.0f * pi;
            glm::vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            m.positions.push_back(n * radius);
            m.normals.push_back(n);
            m.uvs.emplace_back(u, v);
        }
    }
    grid_indices(m, sectors, rings);
    // The angle grows clockwise seen from outside: turn the faces outwards.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
    return m;
}

Image Image::filled(std::uint32_t width, std::uint32_t height, glm::u8vec4 color) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::memcpy(&image.rgba[i], &color, 4);
    image.generation = 1;
    return image;
}

void Image::write(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> pixels) {
    width = w;
    height = h;
    std::size_t bytes = std::size_t{w} * h * 4;
    rgba.resize(bytes);
    std::memcpy(rgba.data(), pixels.data(), std::min(bytes, pixels.size()));
    ++generation;
}

bool Image::swap_pixels(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& pixels) {
    if (pixels.size() != std::size_t{w} * h * 4) return false;
    width = w;
    height = h;
    rgba.swap(pixels);
    ++generation;
    return true;
}

}  // namespace engine
