#pragma once
// What the renderer draws, as data: meshes and images in asset stores, and per entity a mesh
// with one material. Screens use the unlit textured material, whose image is rewritten from
// CPU frames (each write bumps the image's generation, and the renderer uploads it once).
#include <engine/assets.hpp>

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace engine {

struct Mesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;  // triangles

    // A flat rectangle in the XY plane facing +Z, centred on the origin.
    static Mesh rectangle(float width, float height);
    // A screen bent around a vertical axis: an arc of `radius` (centre at z = +radius, so the
    // middle of the screen sits at the origin and its concave side faces +Z), `segments` columns.
    static Mesh curved_rectangle(float width, float height, float radius, std::uint32_t segments = 32);
    // A UV sphere (lit environments, tests).
    static Mesh sphere(float radius, std::uint32_t rings = 24, std::uint32_t sectors = 48);
};

// Rows `first` up to, not including, `end` of an image.
struct RowRange {
    std::uint32_t first = 0;
    std::uint32_t end = 0;

    static constexpr RowRange all() { return {0, UINT32_MAX}; }
    bool empty() const { return end <= first; }
    // The smallest range holding both.
    RowRange merged(RowRange other) const;
    RowRange clipped(std::uint32_t height) const;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

// How 4-byte pixels are laid out: R, G, B, A; or B, G, R and a byte that is not alpha (the
// desktop's own pixels, shown opaque).
enum class PixelLayout : std::uint8_t { Rgba, Bgrx };

// Pixels another owner keeps, lent to an image: a capture's buffer, read where it lies.
struct LentPixels {
    std::shared_ptr<const std::uint8_t> rows;  // the first row; unchanged by its owner while held
    std::size_t stride = 0;                    // bytes from one row to the next
    PixelLayout layout = PixelLayout::Bgrx;
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4, rows top to bottom
    std::uint64_t generation = 0;
    // Set, instead of `rgba`, while the pixels are lent (see `lend`).
    std::optional<LentPixels> lent;
    // Shown at the size it is seen (screens): the renderer keeps it in steps of a half of its
    // size, down to the size it covers on the display, never larger than the image.
    bool fit_to_view = false;

    static Image filled(std::uint32_t width, std::uint32_t height, glm::u8vec4 color);
    // Replaces the pixels (same size, or a new one) and marks the image changed.
    void write(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> pixels);
    // Takes a whole frame without copying it and hands back the previous pixels, for the
    // producer to fill next (`pixels` must hold w × h × 4 bytes; otherwise nothing changes).
    // `changed`: the only rows that differ from the pixels before, when the producer knows.
    bool swap_pixels(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& pixels,
                     std::optional<RowRange> changed = std::nullopt);
    // Shows another owner's pixels from now on (no copy is made); `changed` as for swap_pixels.
    // Own pixels are let go.
    void lend(std::uint32_t w, std::uint32_t h, LentPixels pixels,
              std::optional<RowRange> changed = std::nullopt);
    // The pixels to fill in place; call `mark_changed` after.
    std::span<std::uint8_t> pixels() { return rgba; }
    void mark_changed() { mark_changed(RowRange::all()); }
    void mark_changed(RowRange rows);

    // Pixel data there to be read, own or lent.
    bool has_pixels() const { return lent.has_value() || !rgba.empty(); }
    const std::uint8_t* first_row() const { return lent ? lent->rows.get() : rgba.data(); }
    std::size_t stride() const { return lent ? lent->stride : std::size_t{width} * 4; }
    PixelLayout layout() const { return lent ? lent->layout : PixelLayout::Rgba; }
    // The rows that may differ from what the image held at `since` (a generation it had); all
    // of them when that is too long ago to tell.
    RowRange changed_since(std::uint64_t since) const;

    // The last changes, newest at `generation`.
    struct Change {
        std::uint64_t generation = 0;
        RowRange rows;
    };
    std::array<Change, 8> changes{};
};

// The image's pixels as R, G, B, A bytes, wherever they are (tests, read-backs).
std::vector<std::uint8_t> rgba_pixels(const Image& image);

struct Mesh3d {
    Handle<Mesh> mesh;
};

// Screens: the texture as it is, no lighting.
struct UnlitTexturedMaterial {
    Handle<Image> texture;
    glm::vec4 tint{1.0f};
};

// Environments: Lambert diffuse with an ambient term, optionally textured.
struct LitMaterial {
    glm::vec4 base_color{1.0f};
    Handle<Image> texture;  // none: plain colour
};

// The one directional light of lit meshes (direction the light travels, world space).
struct DirectionalLight {
    glm::vec3 direction{-0.3f, -1.0f, -0.5f};
    float ambient = 0.25f;
};

// A band around the mesh's outline (selection), `width` in the mesh's own units.
struct Outline {
    glm::vec4 color{1.0f, 0.6f, 0.0f, 1.0f};
    float width = 0.02f;
    bool visible = true;
};

// Colour the frame starts from when the camera has none.
struct ClearColor {
    glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace engine
