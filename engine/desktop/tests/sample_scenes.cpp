// Writes a few environments made of generated data only, to look at in the renderer:
//
//   engine_sample_scenes <folder>   → helmet.glb, room.glb
//
// Sized for the renderer's environments (placed at ten times their size around a camera at
// (0, 0, 5)): the camera sits at (0, 0, 0.5) in their own units, looking down -Z.
#include "engine/testing/gltf_fixture.hpp"
#include "engine/testing/png_fixture.hpp"

#include <fmt/format.h>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::test::Fixture;
using engine::test::png;

struct Geometry {
    std::vector<float> positions, normals, uvs, uvs1, colors;
    std::vector<std::uint32_t> indices;

    void vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
        positions.insert(positions.end(), {p.x, p.y, p.z});
        normals.insert(normals.end(), {n.x, n.y, n.z});
        uvs.insert(uvs.end(), {uv.x, uv.y});
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(positions.size() / 3); }
};

// A grid of (columns+1) × (rows+1) vertices from `at(u, v)` → position, normal; faces wound so
// that they face along the normals.
Geometry surface(int columns, int rows,
                 const std::function<std::pair<glm::vec3, glm::vec3>(float, float)>& at,
                 glm::vec2 uv_scale = {1, 1}) {
    Geometry g;
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            float u = static_cast<float>(c) / static_cast<float>(columns),
                  v = static_cast<float>(r) / static_cast<float>(rows);
            auto [p, n] = at(u, v);
            g.vertex(p, n, glm::vec2(u, v) * uv_scale);
        }
    auto index = [&](int r, int c) { return static_cast<std::uint32_t>(r * (columns + 1) + c); };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            std::uint32_t a = index(r, c), b = index(r, c + 1), d = index(r + 1, c), e = index(r + 1, c + 1);
            // Orient each quad by its first vertex's normal.
            auto p = [&](std::uint32_t i) {
                const std::size_t k = std::size_t{3} * i;
                return glm::vec3(g.positions[k], g.positions[k + 1], g.positions[k + 2]);
            };
            const std::size_t k = std::size_t{3} * a;
            glm::vec3 n(g.normals[k], g.normals[k + 1], g.normals[k + 2]);
            if (glm::dot(glm::cross(p(d) - p(a), p(b) - p(a)), n) >= 0)
                g.indices.insert(g.indices.end(), {a, d, b, b, d, e});
            else
                g.indices.insert(g.indices.end(), {a, b, d, b, e, d});
        }
    return g;
}

// A flat rectangle from `corner` along `across` and `up` (its front faces `across × up`).
Geometry panel(glm::vec3 corner, glm::vec3 across, glm::vec3 up, glm::vec2 uv_scale = {1, 1}, int steps = 1) {
    glm::vec3 n = glm::normalize(glm::cross(across, up));
    return surface(
        steps, steps,
        [&](float u, float v) {
            return std::pair{corner + across * u + up * (1.0f - v), n};
        },
        uv_scale);
}

// A piece of a sphere: `phi` from the top, `theta` round from +Z towards +X.
Geometry sphere_part(glm::vec3 centre, float radius, float phi0, float phi1, float theta0, float theta1,
                     int columns, int rows, glm::vec2 uv_scale = {1, 1}) {
    return surface(
        columns, rows,
        [&](float u, float v) {
            float theta = theta0 + (theta1 - theta0) * u, phi = phi0 + (phi1 - phi0) * v;
            glm::vec3 n{std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta)};
            return std::pair{centre + radius * n, n};
        },
        uv_scale);
}

// A texture from a function of the texel's (u, v) in 0..1.
std::string texture_png(int size, const std::function<glm::vec4(float, float)>& texel) {
    std::vector<std::uint8_t> rgba;
    const auto side = static_cast<std::size_t>(size);
    rgba.reserve(side * side * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            glm::vec4 c = glm::clamp(texel((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                                           (static_cast<float>(y) + 0.5f) / static_cast<float>(size)),
                                     0.0f, 1.0f);
            // NOLINTNEXTLINE(bugprone-incorrect-roundings): clamped to 0..1, so +0.5 rounds
            for (int k = 0; k < 4; ++k) rgba.push_back(static_cast<std::uint8_t>(c[k] * 255.0f + 0.5f));
        }
    return png(size, size, rgba);
}

float hash(float x, float y) {
    float h = std::sin(x * 127.1f + y * 311.7f) * 43758.5453f;
    return h - std::floor(h);
}
// Smooth value noise.
float noise(float x, float y) {
    float ix = std::floor(x), iy = std::floor(y), fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash(ix, iy), b = hash(ix + 1, iy), c = hash(ix, iy + 1), d = hash(ix + 1, iy + 1);
    return glm::mix(glm::mix(a, b, fx), glm::mix(c, d, fx), fy);
}
float fbm(float x, float y) {
    return 0.5f * noise(x, y) + 0.25f * noise(2 * x, 2 * y) + 0.125f * noise(4 * x, 4 * y);
}

// A tangent-space normal texel (+Y up in the image) from a height function, by differences.
glm::vec4 normal_texel(const std::function<float(float, float)>& height, float u, float v, float strength) {
    const float e = 1.0f / 512.0f;
    float dx = (height(u + e, v) - height(u - e, v)) / (2 * e),
          dy = (height(u, v - e) - height(u, v + e)) / (2 * e);
    glm::vec3 n = glm::normalize(glm::vec3(-dx * strength, -dy * strength, 1.0f));
    return glm::vec4(n * 0.5f + 0.5f, 1.0f);
}

struct Scene {
    Fixture f;
    std::vector<std::string> meshes, nodes, materials;

    int material(const std::string& json) {
        materials.push_back(json);
        return static_cast<int>(materials.size() - 1);
    }
    int texture(const std::string& png_bytes, const std::string& sampler = "") {
        return f.texture(f.image(png_bytes), sampler);
    }
    void add(const Geometry& g, int mat, const std::string& node_extra = "") {
        std::string attributes = fmt::format(R"("POSITION":{},"NORMAL":{},"TEXCOORD_0":{})",
                                             f.vec3(g.positions), f.vec3(g.normals), f.vec2(g.uvs));
        if (!g.uvs1.empty()) attributes += fmt::format(R"(,"TEXCOORD_1":{})", f.vec2(g.uvs1));
        if (!g.colors.empty()) attributes += fmt::format(R"(,"COLOR_0":{})", f.vec4(g.colors));
        int idx = f.accessor(g.indices, 5125, "SCALAR", g.indices.size());
        meshes.push_back(
            fmt::format(R"({{"primitives":[{{"attributes":{{{}}},"indices":{},"material":{}}}]}})",
                        attributes, idx, mat));
        nodes.push_back(fmt::format(R"({{"mesh":{}{}}})", meshes.size() - 1, node_extra));
    }
    std::string glb() const {
        std::vector<std::string> roots;
        for (std::size_t i = 0; i < nodes.size(); ++i) roots.push_back(std::to_string(i));
        return f.glb(fmt::format(
            R"("scene":0,"scenes":[{{"nodes":[{}]}}],"nodes":[{}],"meshes":[{}],"materials":[{}])",
            Fixture::join(roots), Fixture::join(nodes), Fixture::join(meshes), Fixture::join(materials)));
    }
};

// A tiled floor under everything: repeated tiles with grout, mipmapped at a grazing angle.
void floor(Scene& s, float y, float half, float tiles) {
    auto grout = [](float u, float v) {
        float gu = std::abs(u * 8 - std::round(u * 8)), gv = std::abs(v * 8 - std::round(v * 8));
        return std::min(gu, gv) < 0.04f ? 0.0f : 1.0f;
    };
    int base = s.texture(texture_png(512, [&](float u, float v) {
        float tile = std::floor(u * 8) + std::floor(v * 8);
        float shade = 0.55f + 0.15f * hash(std::floor(u * 8), std::floor(v * 8)) + 0.1f * fbm(u * 40, v * 40);
        glm::vec3 c =
            std::fmod(tile, 2.0f) < 1 ? glm::vec3(0.80f, 0.76f, 0.70f) : glm::vec3(0.45f, 0.42f, 0.40f);
        return glm::vec4(grout(u, v) > 0 ? c * shade : glm::vec3(0.12f), 1);
    }));
    int normal = s.texture(texture_png(512, [&](float u, float v) {
        return normal_texel(
            [&](float a, float b) { return 0.002f * grout(a, b) + 0.0004f * fbm(a * 60, b * 60); }, u, v,
            1.0f);
    }));
    int rough = s.texture(texture_png(
        256, [&](float u, float v) { return glm::vec4(0, 0.35f + 0.4f * fbm(u * 30, v * 30), 0, 1); }));
    int mat = s.material(fmt::format(
        R"({{"name":"tiles","pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},)"
        R"("metallicFactor":0,"metallicRoughnessTexture":{{"index":{}}}}},"normalTexture":{{"index":{}}}}})",
        base, rough, normal));
    s.add(panel({-half, y, half}, {2 * half, 0, 0}, {0, 0, -2 * half}, {tiles, tiles}, 8), mat);
}

std::string helmet() {
    Scene s;
    const glm::vec3 centre{0, 0, -0.12f};
    const float r = 0.12f;
    // The shell: worn olive paint over bare metal, panel lines, dirt in the creases.
    auto panel_lines = [](float u, float v) {
        float a = std::abs(std::sin(u * 3.14159f * 12)), b = std::abs(std::sin(v * 3.14159f * 5));
        return std::min(1.0f, std::min(a, b) * 12.0f);
    };
    auto wear = [](float u, float v) { return fbm(u * 24, v * 10) > 0.58f ? 1.0f : 0.0f; };
    int base = s.texture(texture_png(512, [&](float u, float v) {
        glm::vec3 paint = glm::vec3(0.16f, 0.19f, 0.10f) * (0.8f + 0.4f * fbm(u * 50, v * 20));
        glm::vec3 metal(0.78f, 0.76f, 0.72f);
        glm::vec3 c = glm::mix(paint, metal, wear(u, v)) * (0.35f + 0.65f * panel_lines(u, v));
        return glm::vec4(c, 1);
    }));
    int mr = s.texture(texture_png(512, [&](float u, float v) {
        float worn = wear(u, v);
        return glm::vec4(0, glm::mix(0.55f, 0.25f, worn) + 0.1f * fbm(u * 80, v * 30), worn, 1);
    }));
    int normal = s.texture(texture_png(512, [&](float u, float v) {
        return normal_texel(
            [&](float a, float b) { return 0.003f * panel_lines(a, b) + 0.0006f * wear(a, b); }, u, v, 1.0f);
    }));
    int occlusion = s.texture(texture_png(256, [&](float u, float v) {
        float o = 0.45f + 0.55f * panel_lines(u, v);
        return glm::vec4(o, o, o, 1);
    }));
    int shell = s.material(fmt::format(
        R"({{"name":"shell","pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},"metallicRoughnessTexture":{{"index":{}}}}},)"
        R"("normalTexture":{{"index":{}}},"occlusionTexture":{{"index":{}}}}})",
        base, mr, normal, occlusion));
    s.add(sphere_part(centre, r, 0.0f, 1.95f, -3.14159f, 3.14159f, 96, 48), shell);
    // The visor: smooth gold-tinted metal across the front.
    int visor = s.material(
        R"({"name":"visor","pbrMetallicRoughness":{"baseColorFactor":[1.0,0.78,0.34,1],"metallicFactor":1,"roughnessFactor":0.12}})");
    s.add(sphere_part(centre, r * 1.03f, 1.05f, 1.75f, -1.1f, 1.1f, 48, 16), visor);
    // Lights along the cheeks: cyan strips that glow (emissive texture, a second UV set).
    int strip = s.texture(texture_png(64, [](float u, float) {
        float on = std::fmod(u * 8, 1.0f) < 0.6f ? 1.0f : 0.05f;
        return glm::vec4(0.2f * on, 0.9f * on, 1.0f * on, 1);
    }));
    for (float side : {-1.0f, 1.0f}) {
        Geometry g = sphere_part(centre, r * 1.035f, 1.55f, 1.62f, side * 1.15f, side * 1.9f, 24, 2);
        g.uvs1 = g.uvs;
        int m = s.material(
            fmt::format(R"({{"name":"strip","pbrMetallicRoughness":{{"baseColorFactor":[0.05,0.05,0.05,1],)"
                        R"("metallicFactor":0.5,"roughnessFactor":0.4}},"emissiveFactor":[1,1,1],)"
                        R"("emissiveTexture":{{"index":{},"texCoord":1}}}})",
                        strip));
        s.add(g, m);
    }
    // A stand of dark smooth plastic and the floor.
    int stand = s.material(
        R"({"name":"stand","pbrMetallicRoughness":{"baseColorFactor":[0.03,0.03,0.035,1],"metallicFactor":0,"roughnessFactor":0.3}})");
    s.add(surface(48, 1,
                  [&](float u, float v) {
                      float a = u * 6.28318f;
                      glm::vec3 n{std::sin(a), 0, std::cos(a)};
                      return std::pair{glm::vec3(centre.x, -0.2f + (1 - v) * 0.09f, centre.z) + n * 0.05f, n};
                  }),
          stand);
    floor(s, -0.2f, 1.0f, 12.0f);
    return s.glb();
}

std::string room() {
    Scene s;
    floor(s, -0.17f, 1.2f, 10.0f);
    // Brick walls: the bricks stand out of the mortar (normal and occlusion maps).
    auto mortar = [](float u, float v) {
        float row = std::floor(v * 16), x = u * 8 + (std::fmod(row, 2.0f) < 1 ? 0.0f : 0.5f);
        float gx = std::abs(x - std::round(x)), gy = std::abs(v * 16 - std::round(v * 16));
        return std::min(gx * 2, gy) < 0.06f ? 0.0f : 1.0f;
    };
    int bricks = s.texture(texture_png(512, [&](float u, float v) {
        float row = std::floor(v * 16), x = u * 8 + (std::fmod(row, 2.0f) < 1 ? 0.0f : 0.5f);
        glm::vec3 brick = glm::vec3(0.45f, 0.16f, 0.09f) * (0.7f + 0.5f * hash(std::floor(x), row)) *
                          (0.85f + 0.3f * fbm(u * 64, v * 64));
        return glm::vec4(mortar(u, v) > 0 ? brick : glm::vec3(0.5f, 0.48f, 0.44f), 1);
    }));
    int brick_normal = s.texture(texture_png(512, [&](float u, float v) {
        return normal_texel(
            [&](float a, float b) { return 0.0025f * mortar(a, b) + 0.0008f * fbm(a * 90, b * 90); }, u, v,
            1.0f);
    }));
    int brick_ao = s.texture(texture_png(256, [&](float u, float v) {
        float o = mortar(u, v) > 0 ? 1.0f : 0.5f;
        return glm::vec4(o, o, o, 1);
    }));
    int wall = s.material(
        fmt::format(R"({{"name":"bricks","pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},)"
                    R"("metallicFactor":0,"roughnessFactor":0.85}},"normalTexture":{{"index":{}}},)"
                    R"("occlusionTexture":{{"index":{}}}}})",
                    bricks, brick_normal, brick_ao));
    const float h = 0.6f;
    s.add(panel({-1.2f, -0.17f, -0.7f}, {2.4f, 0, 0}, {0, h, 0}, {3, 1}), wall);     // back
    s.add(panel({-1.2f, -0.17f, 1.2f}, {0, 0, -1.9f}, {0, h, 0}, {2.4f, 1}), wall);  // left
    s.add(panel({1.2f, -0.17f, -0.7f}, {0, 0, 1.9f}, {0, h, 0}, {2.4f, 1}), wall);   // right
    // A window in the back wall: bluish glass, blended, in a frame of brushed steel.
    int glass = s.material(
        R"({"name":"glass","alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorFactor":[0.55,0.75,0.9,0.3],)"
        R"("metallicFactor":0,"roughnessFactor":0.05}})");
    s.add(panel({-0.75f, 0.02f, -0.68f}, {0.5f, 0, 0}, {0, 0.3f, 0}), glass);
    int steel = s.material(
        R"({"name":"steel","pbrMetallicRoughness":{"baseColorFactor":[0.9,0.9,0.92,1],"metallicFactor":1,"roughnessFactor":0.35}})");
    for (float y : {0.0f, 0.32f}) s.add(panel({-0.77f, y, -0.675f}, {0.54f, 0, 0}, {0, 0.02f, 0}), steel);
    // A lattice fence cut out of one quad (MASK), seen from both sides.
    int lattice = s.texture(texture_png(256, [](float u, float v) {
        float a = std::abs(std::fmod(u * 10 + v * 10, 1.0f) - 0.5f),
              b = std::abs(std::fmod(u * 10 - v * 10 + 100, 1.0f) - 0.5f);
        bool bar = a < 0.08f || b < 0.08f;
        return glm::vec4(0.35f, 0.24f, 0.14f, bar ? 1.0f : 0.0f);
    }));
    int fence = s.material(fmt::format(
        R"({{"name":"fence","alphaMode":"MASK","alphaCutoff":0.5,"doubleSided":true,)"
        R"("pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},"metallicFactor":0,"roughnessFactor":0.7}}}})",
        lattice));
    s.add(panel({0.25f, -0.17f, -0.45f}, {0.6f, 0, 0.25f}, {0, 0.28f, 0}), fence);
    // A lamp panel that glows, and a vertex-coloured rug.
    int lamp = s.material(
        R"({"name":"lamp","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],"metallicFactor":0},"emissiveFactor":[1.0,0.85,0.6]})");
    s.add(panel({-0.3f, 0.4f, -0.69f}, {0.6f, 0, 0}, {0, 0.04f, 0}), lamp);
    Geometry rug = panel({-0.45f, -0.169f, 0.1f}, {0.5f, 0, 0}, {0, 0, -0.35f}, {1, 1}, 6);
    for (std::uint32_t i = 0; i < rug.count(); ++i) {
        float x = rug.positions[std::size_t{3} * i], z = rug.positions[std::size_t{3} * i + 2];
        rug.colors.insert(rug.colors.end(),
                          {0.35f + 0.25f * std::sin(x * 20), 0.12f + 0.1f * std::cos(z * 25),
                           0.25f - 0.15f * std::sin(x * 9 + z * 7), 1});
    }
    int felt =
        s.material(R"({"name":"rug","pbrMetallicRoughness":{"metallicFactor":0,"roughnessFactor":1}})");
    s.add(rug, felt);
    // A chrome ball and a gold one on the floor.
    int chrome = s.material(
        R"({"name":"chrome","pbrMetallicRoughness":{"baseColorFactor":[0.95,0.95,0.95,1],"metallicFactor":1,"roughnessFactor":0.08}})");
    int gold = s.material(
        R"({"name":"gold","pbrMetallicRoughness":{"baseColorFactor":[1.0,0.76,0.33,1],"metallicFactor":1,"roughnessFactor":0.4}})");
    s.add(sphere_part({0.5f, -0.12f, -0.25f}, 0.05f, 0, 3.14159f, -3.14159f, 3.14159f, 48, 24), chrome);
    s.add(sphere_part({0.65f, -0.13f, -0.05f}, 0.04f, 0, 3.14159f, -3.14159f, 3.14159f, 48, 24), gold);
    return s.glb();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (auto [name, bytes] : {std::pair{"helmet.glb", helmet()}, std::pair{"room.glb", room()}}) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        std::printf("%s\n", (folder / name).string().c_str());
    }
    return 0;
}
