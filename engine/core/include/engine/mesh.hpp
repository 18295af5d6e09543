#pragma once
// What the renderer draws, as data: meshes and images in asset stores, and per entity a mesh
// with one material. Screens use the unlit textured material, whose image is rewritten from
// CPU frames (each write bumps the image's generation, and the renderer uploads it once).
#include "engine/assets.hpp"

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
    // Optional, per vertex like the positions (empty: none). Colours multiply the base colour;
    // a second UV set serves the textures that name it; tangents (xyz, w: the bitangent's sign)
    // orient normal maps.
    std::vector<glm::vec4> colors;
    std::vector<glm::vec2> uvs1;
    std::vector<glm::vec4> tangents;

    // Tangents from the positions, normals and first UV set, for normal maps in files that come
    // without: along increasing u, the bitangent towards the top of the image (decreasing v).
    void generate_tangents(std::uint8_t texcoord = 0);  // the UV set the normal map follows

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
    // Smaller copies (environment textures): level 1 at half the size, and so on down to 1×1.
    // Used only while `mips_generation` equals `generation`, so a rewrite never shows stale ones.
    std::vector<std::vector<std::uint8_t>> mips;
    std::uint64_t mips_generation = 0;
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
    // Fills `mips` by averaging 2×2 texels; `srgb`: the texels are sRGB colours, averaged as
    // light (in linear space) so a fine pattern fades to its true mean brightness.
    void generate_mipmaps(bool srgb);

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

// How a material's texture is read: wrap per axis and filters (glTF's sampler). The default
// repeats and filters trilinearly.
struct ImageSampler {
    enum class Wrap : std::uint8_t { Repeat, MirroredRepeat, ClampToEdge };
    enum class Filter : std::uint8_t { Nearest, Linear };
    Wrap wrap_u = Wrap::Repeat;
    Wrap wrap_v = Wrap::Repeat;
    Filter mag = Filter::Linear;
    Filter min = Filter::Linear;
    std::optional<Filter> mipmap = Filter::Linear;  // none: the full-size level only
    bool operator==(const ImageSampler&) const = default;
};

struct MaterialTexture {
    Handle<Image> image;  // none: no texture
    ImageSampler sampler;
    std::uint8_t texcoord = 0;  // 0: the mesh's `uvs`, 1: its `uvs1`
    bool is_valid() const { return image.is_valid(); }
    bool operator==(const MaterialTexture&) const = default;
};

// Environments: glTF's metallic-roughness material. Factors are linear; the base colour and
// emissive textures hold sRGB colours, the others linear data. The defaults are a plain rough
// dielectric (the glTF loader sets every field from the file).
struct LitMaterial {
    glm::vec4 base_color{1.0f};  // RGBA
    MaterialTexture texture;     // base colour
    float metallic = 0.0f;
    float roughness = 1.0f;
    MaterialTexture metallic_roughness;  // G: roughness, B: metallic
    MaterialTexture normal;              // tangent space, +Y up in the image
    float normal_scale = 1.0f;
    MaterialTexture occlusion;  // R: how much ambient light reaches the surface
    float occlusion_strength = 1.0f;
    glm::vec3 emissive{0.0f};  // RGB
    MaterialTexture emissive_texture;
    // Opaque ignores alpha; Mask drops what is below the cutoff; Blend mixes with what is behind
    // (drawn after the opaque meshes, farthest first).
    enum class AlphaMode : std::uint8_t { Opaque, Mask, Blend } alpha_mode = AlphaMode::Opaque;
    float alpha_cutoff = 0.5f;
    bool double_sided = false;  // otherwise back faces are not drawn

    // Base colour, metallic-roughness, normal, occlusion, emissive.
    std::array<const MaterialTexture*, 5> textures() const {
        return {&texture, &metallic_roughness, &normal, &occlusion, &emissive_texture};
    }
    std::array<MaterialTexture*, 5> textures() {
        return {&texture, &metallic_roughness, &normal, &occlusion, &emissive_texture};
    }
};

// A light of lit meshes from far away (direction the light travels, world space); `color` is
// linear and may exceed 1. With none in the world the renderer lights with its own small rig.
struct DirectionalLight {
    glm::vec3 direction{-0.3f, -1.0f, -0.5f};
    glm::vec3 color{1.0f};
};

// Light from all around (a resource): `sky` reaches surfaces facing up, `ground` those facing
// down, a blend between. Absent: the renderer's own soft default.
struct AmbientLight {
    glm::vec3 sky{0.3f};
    glm::vec3 ground{0.3f};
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
