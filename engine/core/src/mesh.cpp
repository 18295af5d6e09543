#include "engine/mesh.hpp"

#include "engine/detail/pixel_rows.hpp"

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

Mesh Mesh::rectangle(float width, float height) {
    return curved_rectangle(width, height, 0.0f, 1);
}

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

RowRange RowRange::merged(RowRange other) const {
    if (empty()) return other;
    if (other.empty()) return *this;
    return {std::min(first, other.first), std::max(end, other.end)};
}

RowRange RowRange::clipped(std::uint32_t height) const {
    return {std::min(first, height), std::min(end, height)};
}

void Image::write(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> pixels) {
    width = w;
    height = h;
    lent.reset();
    std::size_t bytes = std::size_t{w} * h * 4;
    rgba.resize(bytes);
    std::memcpy(rgba.data(), pixels.data(), std::min(bytes, pixels.size()));
    mark_changed();
}

bool Image::swap_pixels(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& pixels,
                        std::optional<RowRange> changed) {
    if (pixels.size() != std::size_t{w} * h * 4) return false;
    // Rows of another size, or after lent pixels, say nothing about what the texture holds.
    const bool same = w == width && h == height && !lent;
    width = w;
    height = h;
    lent.reset();
    rgba.swap(pixels);
    mark_changed(same && changed ? *changed : RowRange::all());
    return true;
}

void Image::lend(std::uint32_t w, std::uint32_t h, LentPixels pixels, std::optional<RowRange> changed) {
    const bool same = w == width && h == height && lent && lent->layout == pixels.layout;
    width = w;
    height = h;
    lent = std::move(pixels);
    std::vector<std::uint8_t>().swap(rgba);
    mark_changed(same && changed ? *changed : RowRange::all());
}

void Image::mark_changed(RowRange rows) {
    ++generation;
    changes[generation % changes.size()] = {generation, rows};
}

RowRange Image::changed_since(std::uint64_t since) const {
    if (since == generation) return {};
    if (since > generation || generation - since > changes.size()) return RowRange::all();
    RowRange rows;
    for (std::uint64_t g = since + 1; g <= generation; ++g) {
        const Change& change = changes[g % changes.size()];
        if (change.generation != g) return RowRange::all();
        rows = rows.merged(change.rows);
    }
    return rows;
}

std::vector<std::uint8_t> rgba_pixels(const Image& image) {
    if (!image.lent) return image.rgba;
    std::vector<std::uint8_t> out(std::size_t{image.width} * image.height * 4);
    detail::reduce_rows(detail::source_of(image), 0, out.data(), std::size_t{image.width} * 4, 0,
                        image.height);
    return out;
}

}  // namespace engine
