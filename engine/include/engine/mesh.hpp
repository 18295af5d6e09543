#pragma once
// What the renderer draws, as data: meshes and images in asset stores, and per entity a mesh
// with one material. Screens use the unlit textured material, whose image is rewritten from
// CPU frames (each write bumps the image's generation, and the renderer uploads it once).
#include <engine/assets.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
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

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width × height × 4, rows top to bottom
    std::uint64_t generation = 0;

    static Image filled(std::uint32_t width, std::uint32_t height, glm::u8vec4 color);
    // Replaces the pixels (same size, or a new one) and marks the image changed.
    void write(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> pixels);
    // Takes a whole frame without copying it and hands back the previous pixels, for the
    // producer to fill next (`pixels` must hold w × h × 4 bytes; otherwise nothing changes).
    bool swap_pixels(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& pixels);
    // The pixels to fill in place; call `mark_changed` after.
    std::span<std::uint8_t> pixels() { return rgba; }
    void mark_changed() { ++generation; }
};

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
