// Environments drawn as their glTF files describe them, checked by pixels on lavapipe under a
// private X server: samplers and mipmaps, alpha modes, emission and colour spaces, normal maps,
// metallic-roughness and occlusion maps, vertex colours, and the two sides of a face.
#include "engine/testing/desktop_fixture.hpp"
#include "engine/testing/gltf_fixture.hpp"
#include "engine/testing/png_fixture.hpp"

#include "base/log.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
using namespace engine;
using namespace engine::test;

constexpr glm::vec3 kCamera{0, 0, 3};
constexpr glm::vec2 kSize{640, 480};

// The pixel where a world point lands, seen from `camera` looking at the origin.
glm::u8vec4 at(const Screenshot& s, glm::vec3 point, glm::vec3 camera = kCamera) {
    glm::vec2 p = to_pixel(camera, point, kSize);
    return s.at(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
}

// A PNG of `w` × `h` texels, rows top to bottom.
std::string image_of(int w, int h, const std::vector<glm::u8vec4>& texels) {
    std::vector<std::uint8_t> rgba;
    for (glm::u8vec4 t : texels) rgba.insert(rgba.end(), {t.r, t.g, t.b, t.a});
    return png(w, h, rgba);
}

constexpr const char* kNearest = R"("magFilter":9728,"minFilter":9728)";

// A 2×2 quad facing +Z at the origin with one material (JSON); its first UV set shows an image
// upright across it unless given.
struct Quad {
    std::string material;
    std::vector<float> uv0{0, 1, 1, 1, 1, 0, 0, 0};
    std::vector<float> uv1;       // TEXCOORD_1, when given
    std::vector<float> tangents;  // TANGENT, when given
};

std::string quad_gltf(Fixture& f, const Quad& q) {
    int pos = f.vec3({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
    int nrm = f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    std::string attributes =
        fmt::format(R"("POSITION":{},"NORMAL":{},"TEXCOORD_0":{})", pos, nrm, f.vec2(q.uv0));
    if (!q.uv1.empty()) attributes += fmt::format(R"(,"TEXCOORD_1":{})", f.vec2(q.uv1));
    if (!q.tangents.empty()) attributes += fmt::format(R"(,"TANGENT":{})", f.vec4(q.tangents));
    int idx = f.u16({0, 1, 2, 0, 2, 3});
    return f.json(fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{{}}},"indices":{},"material":0}}]}}],"materials":[{}])",
        attributes, idx, q.material));
}

// One private display and renderer per test, the camera on +Z looking at the origin.
struct Scene {
    Desktop d;
    bool ok = false;
    Scene() {
        ok = d.open(window_at({0, 0}));
        if (!ok) return;
        d.camera_at(kCamera);
        d.settle();
    }
    // The frame with `gltf` loaded as the only environment (it leaves again afterwards).
    Screenshot show(const std::string& name, const std::string& gltf, Transform place = {}) {
        Entity root = d.environment(name, gltf, place);
        Screenshot s = d.frame();
        s.save_ppm(artefact("engine_" + name + ".ppm"));
        d.world().despawn(root);
        return s;
    }
};

TEST(Environment, TexturesWrapAndFilterAsTheirSamplersSay) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(1.0f));  // no light but a white one all around
    // 2×2 texels, red and blue over green and yellow; the quad spans three widths and two heights.
    const std::array<glm::u8vec4, 4> texels = {
        glm::u8vec4{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}};
    auto closest = [&](glm::u8vec4 c) {
        std::size_t best = 0;
        int best_distance = 1 << 30;
        for (std::size_t i = 0; i < texels.size(); ++i) {
            int distance = 0;
            for (int k = 0; k < 3; ++k)
                distance += (int(c[k]) - int(texels[i][k])) * (int(c[k]) - int(texels[i][k]));
            if (distance < best_distance) best = i, best_distance = distance;
        }
        return best;
    };
    struct Case {
        const char* name;
        std::string sampler;  // none: the texture has no sampler
        const char* columns;  // texel column at u = 0.25, 0.75, …, 2.75
        const char* rows;     // texel row at v = 0.25, …, 1.75
        bool smooth;          // magnified texels blend into each other
    };
    const Case cases[] = {
        {"no_sampler", "", "010101", "0101", true},
        {"repeat", fmt::format(R"("wrapS":10497,"wrapT":10497,{})", kNearest), "010101", "0101", false},
        {"mirrored_then_clamped", R"("wrapS":33648,"wrapT":33071,"magFilter":9728,"minFilter":9986)",
         "011001", "0111", false},
        {"clamped_then_mirrored", R"("wrapS":33071,"wrapT":33648,"magFilter":9728)", "011111", "0110", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int texture = f.texture(f.image(image_of(2, 2, {texels.begin(), texels.end()})), c.sampler);
        Quad q;
        q.material = fmt::format(
            R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},"metallicFactor":0}}}})",
            texture);
        q.uv0 = {0, 2, 3, 2, 3, 0, 0, 0};
        Screenshot s = scene.show(std::string("wrap_") + c.name + ".gltf", quad_gltf(f, q));
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 6; ++k) {
                float u = 0.25f + 0.5f * static_cast<float>(k), v = 0.25f + 0.5f * static_cast<float>(j);
                glm::u8vec4 px = at(s, {-1.0f + 2.0f * u / 3.0f, 1.0f - v, 0.0f});
                std::size_t want = static_cast<std::size_t>(c.rows[j] - '0') * 2 +
                                   static_cast<std::size_t>(c.columns[k] - '0');
                EXPECT_EQ(closest(px), want) << "u " << u << ", v " << v << ": " << text_of(px);
            }
        // Where red meets blue (u = 0.5 on the top row).
        glm::u8vec4 edge = at(s, {-1.0f + 1.0f / 3.0f, 0.75f, 0.0f});
        if (c.smooth) {
            EXPECT_TRUE(edge.r > 120 && edge.b > 120) << text_of(edge);
        } else {
            EXPECT_TRUE((edge.r > 220) != (edge.b > 220)) << text_of(edge);
        }
    }
}

TEST(Environment, FarAwayAFinePatternShowsItsMeanBrightnessThroughMipmaps) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(0.0f));
    // A 256×256 checker of single black and white texels, glowing, so only the texture shows.
    std::vector<glm::u8vec4> checker;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            checker.push_back((x + y) % 2 ? glm::u8vec4{255, 255, 255, 255} : glm::u8vec4{0, 0, 0, 255});
    struct Case {
        const char* name;
        const char* sampler;
        bool mipmapped;
    };
    for (const Case& c :
         {Case{"trilinear", "", true}, Case{"linear_without_mipmaps", R"("minFilter":9729)", false}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int texture = f.texture(f.image(image_of(256, 256, checker)), c.sampler);
        Quad q;
        q.material = fmt::format(
            R"({{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1]}},"emissiveTexture":{{"index":{}}},)"
            R"("emissiveFactor":[1,1,1]}})",
            texture);
        // 0.2 wide at 3 away: about 40 pixels for 256 texels.
        Screenshot s = scene.show(std::string("mipmaps_") + c.name + ".gltf", quad_gltf(f, q),
                                  Transform::from_scale(glm::vec3(0.1f)));
        int lowest = 255, highest = 0, sum = 0, n = 0;
        glm::vec2 centre = to_pixel(kCamera, {0, 0, 0}, kSize);
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx) {
                int g = s.at(static_cast<std::uint32_t>(centre.x) + static_cast<std::uint32_t>(12 + dx) - 12u,
                             static_cast<std::uint32_t>(centre.y) + static_cast<std::uint32_t>(12 + dy) - 12u)
                            .g;
                lowest = std::min(lowest, g);
                highest = std::max(highest, g);
                sum += g;
                ++n;
            }
        if (c.mipmapped) {
            // Half the light of white: sRGB 188 (averaging the bytes would give 128).
            EXPECT_NEAR(static_cast<double>(sum) / n, 188, 8);
            EXPECT_LE(highest - lowest, 16);
        } else {
            EXPECT_GE(highest - lowest, 100) << "texels skipped: the pattern breaks up";
        }
    }
}

TEST(Environment, MaskCutsOutAndBlendMixesWithWhatIsBehind) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(0.0f));
    scene.d.world().insert_resource(ClearColor{{0, 0, 1, 1}});
    // Red glow, its alpha from the texture: a quarter on the left half, three quarters on the right.
    struct Case {
        const char* mode;
        glm::u8vec4 left, right;
    };
    const Case cases[] = {
        {"OPAQUE", {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"MASK", {0, 0, 255, 255}, {255, 0, 0, 255}},
        {"BLEND", {64, 0, 191, 255}, {191, 0, 64, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Fixture f;
        int texture =
            f.texture(f.image(image_of(2, 1, {{255, 255, 255, 64}, {255, 255, 255, 191}})), kNearest);
        Quad q;
        q.material = fmt::format(
            R"({{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1],"baseColorTexture":{{"index":{}}}}},)"
            R"("emissiveFactor":[1,0,0],"alphaMode":"{}","alphaCutoff":0.5}})",
            texture, c.mode);
        Screenshot s = scene.show(std::string("alpha_") + c.mode + ".gltf", quad_gltf(f, q));
        EXPECT_TRUE(near(at(s, {-0.5f, 0, 0}), c.left, 3)) << text_of(at(s, {-0.5f, 0, 0}));
        EXPECT_TRUE(near(at(s, {0.5f, 0, 0}), c.right, 3)) << text_of(at(s, {0.5f, 0, 0}));
    }
}

TEST(Environment, BlendedMeshesComeAfterTheOpaqueOnesFarthestFirstAmongTheScreens) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    Desktop& d = scene.d;
    d.light({}, glm::vec3(0.0f));
    auto glow = [](glm::vec3 color, LitMaterial::AlphaMode mode) {
        LitMaterial m;
        m.base_color = {0, 0, 0, 0.5f};
        m.emissive = color;
        m.alpha_mode = mode;
        return m;
    };
    auto& meshes = d.world().init_resource<Assets<Mesh>>();
    Handle<Mesh> quad = meshes.add(Mesh::rectangle(2.0f, 2.0f));
    Handle<Mesh> narrow = meshes.add(Mesh::rectangle(0.4f, 0.4f));
    // Spawned nearest first, so neither spawn order nor its reverse gives the right result.
    using Mode = LitMaterial::AlphaMode;
    d.world().spawn(Mesh3d{quad}, glow({1, 0, 0}, Mode::Blend), Transform::from_xyz(0, 0, 0.5f));
    d.world().spawn(Mesh3d{quad}, glow({0, 1, 0}, Mode::Blend), Transform::from_xyz(0, 0, 0.0f));
    d.world().spawn(Mesh3d{quad}, glow({0, 0, 1}, Mode::Opaque), Transform::from_xyz(0, 0, -0.5f));
    // A white screen between the two blended quads, on the right.
    Handle<Image> white =
        d.world().init_resource<Assets<Image>>().add(Image::filled(4, 4, {255, 255, 255, 255}));
    d.world().spawn(Mesh3d{narrow}, UnlitTexturedMaterial{white}, Transform::from_xyz(0.4f, 0, 0.25f));
    Screenshot s = d.frame();
    s.save_ppm(artefact("engine_blend_order.ppm"));
    // Blue, half green over it, half red over that.
    EXPECT_TRUE(near(at(s, {-0.4f, 0, 0}), {128, 64, 64, 255}, 3)) << text_of(at(s, {-0.4f, 0, 0}));
    // The screen hides what lies behind it; the red in front still tints it.
    EXPECT_TRUE(near(at(s, {0.4f, 0, 0.25f}), {255, 128, 128, 255}, 3)) << text_of(at(s, {0.4f, 0, 0.25f}));
}

// Screens test depth only where an opaque mesh wrote it; the opaque mesh still hides them.
TEST(Environment, AnOpaqueMeshInFrontHidesTheScreenBehindIt) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    Desktop& d = scene.d;
    d.light({}, glm::vec3(0.0f));
    auto& meshes = d.world().init_resource<Assets<Mesh>>();
    Handle<Image> white =
        d.world().init_resource<Assets<Image>>().add(Image::filled(4, 4, {255, 255, 255, 255}));
    d.world().spawn(Mesh3d{meshes.add(Mesh::rectangle(2.0f, 1.0f))}, UnlitTexturedMaterial{white},
                    Transform::from_xyz(0, 0, -0.5f));
    Screenshot alone = d.frame();
    LitMaterial blue;
    blue.base_color = {0, 0, 0, 1};
    blue.emissive = {0, 0, 1};
    d.world().spawn(Mesh3d{meshes.add(Mesh::rectangle(0.6f, 0.6f))}, blue,
                    Transform::from_xyz(-0.5f, 0, 0.5f));
    Screenshot covered = d.frame();
    covered.save_ppm(artefact("engine_screen_behind_opaque.ppm"));
    EXPECT_TRUE(near(at(alone, {-0.5f, 0, 0.5f}), {255, 255, 255, 255}, 3))
        << text_of(at(alone, {-0.5f, 0, 0.5f}));
    EXPECT_TRUE(near(at(covered, {-0.5f, 0, 0.5f}), {0, 0, 255, 255}, 3))
        << text_of(at(covered, {-0.5f, 0, 0.5f}));
    EXPECT_TRUE(near(at(covered, {0.6f, 0, -0.5f}), {255, 255, 255, 255}, 3))
        << text_of(at(covered, {0.6f, 0, -0.5f}));
}

// The depth buffer is cleared only in frames that draw a lit mesh: screens alone neither read
// nor write it. A lit mesh that comes back finds it cleared, not holding the last one's depth.
TEST(Environment, DepthIsClearedOnlyInFramesThatDrawALitMesh) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    Desktop& d = scene.d;
    d.light({}, glm::vec3(0.0f));
    VulkanRenderer& r = d.renderer();
    auto& meshes = d.world().init_resource<Assets<Mesh>>();
    Handle<Image> white =
        d.world().init_resource<Assets<Image>>().add(Image::filled(4, 4, {255, 255, 255, 255}));
    d.world().spawn(Mesh3d{meshes.add(Mesh::rectangle(2.0f, 1.0f))}, UnlitTexturedMaterial{white},
                    Transform::from_xyz(0, 0, -0.5f));
    LitMaterial blue;
    blue.base_color = {0, 0, 0, 1};
    blue.emissive = {0, 0, 1};
    const Handle<Mesh> square = meshes.add(Mesh::rectangle(0.6f, 0.6f));
    const glm::vec3 left{-0.5f, 0, 0.5f}, right{0.5f, 0, 0.5f};
    const glm::u8vec4 white_pixel{255, 255, 255, 255}, blue_pixel{0, 0, 255, 255};
    const std::uint64_t first = r.frames_clearing_depth();

    Screenshot alone = d.frame();
    EXPECT_EQ(r.frames_clearing_depth(), first) << "a frame of screens alone cleared depth";
    EXPECT_TRUE(near(at(alone, left), white_pixel, 3)) << text_of(at(alone, left));

    Entity mesh = d.world().spawn(Mesh3d{square}, blue, Transform::from_translation(left));
    Screenshot covered = d.frame();
    EXPECT_EQ(r.frames_clearing_depth(), first + 1) << "a frame with a lit mesh left depth alone";
    EXPECT_TRUE(near(at(covered, left), blue_pixel, 3)) << text_of(at(covered, left));

    d.world().despawn(mesh);
    for (int i = 0; i < 3; ++i) {
        Screenshot gone = d.frame();
        EXPECT_TRUE(near(at(gone, left), white_pixel, 3)) << text_of(at(gone, left));
    }
    EXPECT_EQ(r.frames_clearing_depth(), first + 1) << "frames of screens alone cleared depth";

    // Back elsewhere: where it stood before, the screen shows again.
    d.world().spawn(Mesh3d{square}, blue, Transform::from_translation(right));
    Screenshot moved = d.frame();
    moved.save_ppm(artefact("engine_depth_cleared_again.ppm"));
    EXPECT_EQ(r.frames_clearing_depth(), first + 2);
    EXPECT_TRUE(near(at(moved, right), blue_pixel, 3)) << text_of(at(moved, right));
    EXPECT_TRUE(near(at(moved, left), white_pixel, 3))
        << "hidden by the depth of a mesh gone: " << text_of(at(moved, left));
}

TEST(Environment, LightAndTexturesInLinearSpaceWrittenAsSrgb) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    // White | sRGB 128 (0.2158 in linear light).
    const float grey = 0.2158f;
    struct Case {
        const char* name;
        const char* material;  // {} stands for the texture
        std::vector<float> uv1;
        glm::vec3 ambient;
        glm::u8vec4 left, right;
        int tolerance;
    };
    const glm::vec3 glow{1.0f, 0.5f, 0.25f};
    const Case cases[] = {
        {"emissive_in_the_dark",
         R"({{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1]}},"emissiveTexture":{{"index":{}}},"emissiveFactor":[1,0.5,0.25]}})",
         {},
         glm::vec3(0.0f),
         srgb(glow),
         srgb(glow * grey),
         2},
        // The second UV set runs the other way: the texture shows mirrored.
        {"emissive_on_the_second_uv_set",
         R"({{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1]}},"emissiveTexture":{{"index":{},"texCoord":1}},"emissiveFactor":[1,0.5,0.25]}})",
         {1, 1, 0, 1, 0, 0, 1, 0},
         glm::vec3(0.0f),
         srgb(glow * grey),
         srgb(glow),
         2},
        // A rough dielectric in white light all around shows its colour (a little sheen aside).
        {"base_colour_in_white_light",
         R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},"metallicFactor":0}}}})",
         {},
         glm::vec3(1.0f),
         srgb(glm::vec3(1.0f)),
         srgb(glm::vec3(grey)),
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.d.light({}, c.ambient);
        Fixture f;
        int texture =
            f.texture(f.image(image_of(2, 1, {{255, 255, 255, 255}, {128, 128, 128, 255}})), kNearest);
        Quad q;
        q.material = fmt::format(fmt::runtime(c.material), texture);
        q.uv1 = c.uv1;
        Screenshot s = scene.show(std::string(c.name) + ".gltf", quad_gltf(f, q));
        EXPECT_TRUE(near(at(s, {-0.5f, 0, 0}), c.left, c.tolerance))
            << text_of(at(s, {-0.5f, 0, 0})) << " not " << text_of(c.left);
        EXPECT_TRUE(near(at(s, {0.5f, 0, 0}), c.right, c.tolerance))
            << text_of(at(s, {0.5f, 0, 0})) << " not " << text_of(c.right);
    }
}

TEST(Environment, NormalMapTurnsAPlaneTowardsAGrazingLight) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    // Left texel: the normal leans right (+X); right texel: it leans up (+Y, the image's top).
    std::string normals = image_of(2, 1, {{204, 128, 230, 255}, {128, 204, 230, 255}});
    struct Case {
        const char* name;
        bool mapped;
        std::vector<float> tangents;  // none: made by the loader
        glm::vec3 light;              // where it travels
        bool left_lit, right_lit;
    };
    const std::vector<float> bitangent_down = {1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1};
    const Case cases[] = {
        {"flat_under_a_light_from_the_right", false, {}, {-1, 0, -0.02f}, false, false},
        {"light_from_the_right", true, {}, {-1, 0, -0.02f}, true, false},
        {"light_from_above", true, {}, {0, -1, -0.02f}, false, true},
        {"light_from_above_bitangent_down", true, bitangent_down, {0, -1, -0.02f}, false, false},
        {"light_from_below_bitangent_down", true, bitangent_down, {0, 1, -0.02f}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.d.light({DirectionalLight{c.light, glm::vec3(1.0f)}}, glm::vec3(0.0f));
        Fixture f;
        int texture = f.texture(f.image(normals), kNearest);
        Quad q;
        q.material =
            c.mapped
                ? fmt::format(
                      R"({{"pbrMetallicRoughness":{{"metallicFactor":0}},"normalTexture":{{"index":{}}}}})",
                      texture)
                : std::string(R"({"pbrMetallicRoughness":{"metallicFactor":0}})");
        q.tangents = c.tangents;
        Screenshot s = scene.show(std::string("normal_") + c.name + ".gltf", quad_gltf(f, q));
        for (auto [x, lit] : {std::pair{-0.5f, c.left_lit}, std::pair{0.5f, c.right_lit}}) {
            glm::u8vec4 px = at(s, {x, 0, 0});
            if (lit) {
                EXPECT_GT(px.g, 150) << "x " << x << ": " << text_of(px);
            } else {
                EXPECT_LT(px.g, 70) << "x " << x << ": " << text_of(px);
            }
        }
    }
}

TEST(Environment, MetallicRoughnessAndOcclusionMaps) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    // Light at 60° to the view: no mirror highlight reaches the camera from a smooth surface.
    scene.d.light({DirectionalLight{{-0.866f, 0, -0.5f}, glm::vec3(1.0f)}}, glm::vec3(0.0f));
    {
        Fixture f;
        // Smooth metal | rough metal | rough dielectric (G: roughness, B: metallic).
        int texture = f.texture(
            f.image(image_of(3, 1, {{0, 50, 255, 255}, {0, 255, 255, 255}, {0, 255, 0, 255}})), kNearest);
        Quad q;
        q.material = fmt::format(
            R"({{"pbrMetallicRoughness":{{"metallicRoughnessTexture":{{"index":{}}}}}}})", texture);
        Screenshot s = scene.show("metallic_roughness.gltf", quad_gltf(f, q));
        int smooth_metal = at(s, {-2.0f / 3, 0, 0}).g, rough_metal = at(s, {0, 0, 0}).g,
            dielectric = at(s, {2.0f / 3, 0, 0}).g;
        EXPECT_LT(smooth_metal, 50) << "a mirror shows the light only where it reflects it";
        EXPECT_GT(rough_metal, 60) << "a rough one spreads it";
        EXPECT_LT(rough_metal, 160);
        EXPECT_GT(dielectric, rough_metal + 30) << "metal has no diffuse light";
    }
    // Ambient light only; the occlusion texture is dark on the left.
    scene.d.light({}, glm::vec3(1.0f));
    for (auto [strength, left] : {std::pair{1.0f, 0}, std::pair{0.5f, int(srgb(glm::vec3(0.5f)).g)}}) {
        SCOPED_TRACE(strength);
        Fixture f;
        int texture = f.texture(f.image(image_of(2, 1, {{0, 255, 255, 255}, {255, 0, 0, 255}})), kNearest);
        Quad q;
        q.material = fmt::format(
            R"({{"pbrMetallicRoughness":{{"metallicFactor":0}},"occlusionTexture":{{"index":{},"strength":{}}}}})",
            texture, strength);
        Screenshot s = scene.show(fmt::format("occlusion_{}.gltf", strength), quad_gltf(f, q));
        EXPECT_NEAR(at(s, {-0.5f, 0, 0}).g, left, 8);
        EXPECT_GT(at(s, {0.5f, 0, 0}).g, 240);
    }
}

TEST(Environment, VertexColoursMultiplyTheBaseColour) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(1.0f));
    const glm::vec3 corners[] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        std::function<int(Fixture&)> colors;
    };
    const Case cases[] = {
        {"float_rgb",
         [](Fixture& f) {
             return f.vec3({1, 0, 0, 0, 1, 0, 0, 0, 1});
         }},
        {"normalized_bytes_rgba",
         [](Fixture& f) {
             return f.accessor(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255},
                               5121, "VEC4", 3, R"(,"normalized":true)");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int pos = f.vec3({-1, -1, 0, 1, -1, 0, 0, 1, 0});
        int colors = c.colors(f);
        std::string gltf = f.json(fmt::format(
            R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"materials":[{{"pbrMetallicRoughness":{{"metallicFactor":0}}}}],)"
            R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{},"COLOR_0":{}}},"material":0}}]}}])",
            pos, colors));
        Screenshot s = scene.show(std::string("colours_") + c.name + ".gltf", gltf);
        const glm::vec3 middle = (corners[0] + corners[1] + corners[2]) / 3.0f;
        for (int k = 0; k < 3; ++k) {
            glm::u8vec4 px = at(s, corners[k] + 0.15f * (middle - corners[k]));
            for (int channel = 0; channel < 3; ++channel) {
                if (channel == k) {
                    EXPECT_GT(px[channel], 200) << "corner " << k << ": " << text_of(px);
                } else {
                    EXPECT_LT(px[channel], 110) << "corner " << k << ": " << text_of(px);
                }
            }
        }
        // A third of each in the middle, as light: sRGB about 160 each.
        glm::u8vec4 mid = at(s, middle);
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(mid[channel], 160, 20) << text_of(mid);
    }
}

TEST(Environment, OneSidedFacesHideTheirBacksAndDoubleSidedOnesAreLitFromTheirSide) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    Desktop& d = scene.d;
    d.world().insert_resource(ClearColor{{0, 0, 0.5f, 1}});
    struct Case {
        const char* name;
        bool double_sided;
        float camera_z;
        glm::vec3 light;  // where it travels
        glm::vec3 scale;  // of the environment's root (a negative one mirrors)
        bool seen, lit;
    };
    const Case cases[] = {
        {"one_sided_from_the_front", false, 3, {0, 0, -1}, glm::vec3(1), true, true},
        {"one_sided_from_behind", false, -3, {0, 0, 1}, glm::vec3(1), false, false},
        {"double_sided_from_behind_lit_from_behind", true, -3, {0, 0, 1}, glm::vec3(1), true, true},
        {"double_sided_from_behind_lit_from_the_front", true, -3, {0, 0, -1}, glm::vec3(1), true, false},
        {"mirrored_one_sided_from_the_front", false, 3, {0, 0, -1}, {-1, 1, 1}, true, true},
        {"mirrored_one_sided_from_behind", false, -3, {0, 0, 1}, {-1, 1, 1}, false, false},
        {"mirrored_double_sided_from_behind_lit_from_behind", true, -3, {0, 0, 1}, {-1, 1, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.light({DirectionalLight{c.light, glm::vec3(1.0f)}}, glm::vec3(0.0f));
        const glm::vec3 camera{0, 0, c.camera_z};
        for (Transform& t : Query<Transform&, With<Camera>>(d.world()))
            t = Transform::from_translation(camera).looking_at({0, 0, 0});
        Fixture f;
        Quad q;
        q.material = fmt::format(R"({{"pbrMetallicRoughness":{{"metallicFactor":0}},"doubleSided":{}}})",
                                 c.double_sided);
        Screenshot s = scene.show(std::string("sides_") + c.name + ".gltf", quad_gltf(f, q),
                                  Transform::from_scale(c.scale));
        glm::u8vec4 px = at(s, {0.3f, 0.3f, 0}, camera);
        if (!c.seen) {
            EXPECT_TRUE(near(px, {0, 0, 128, 255}, 2)) << "the background: " << text_of(px);
        } else if (c.lit) {
            EXPECT_GT(px.g, 230) << text_of(px);
        } else {
            EXPECT_LT(px.b, 30) << "seen, but dark: " << text_of(px);
        }
    }
}

// A texture that cannot be shown (bytes no decoder knows, or an image wider than any device
// takes) leaves its mesh untextured with one line naming it; the mesh still draws, frame after
// frame, in its material's colours.
TEST(Environment, ATextureThatCannotBeShownLeavesItsMeshDrawnWithoutIt) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(0.0f));
    struct Case {
        const char* name;
        std::string bytes;
        const char* mime;
        const char* logged;
    };
    const Case cases[] = {
        {"undecodable", "\xABKTX 20\xBB\r\n\x1A\n and then nothing stb knows", "image/ktx2",
         "image 0 ('image/ktx2')"},
        {"too_large", image_of(65536, 1, std::vector<glm::u8vec4>(65536, {255, 0, 0, 255})), "image/png",
         "65536x1 material texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::log::Capture log;
        Fixture f;
        int texture = f.texture(f.image(c.bytes, c.mime));
        Quad q;
        q.material = fmt::format(
            R"({{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1]}},"emissiveTexture":{{"index":{}}},)"
            R"("emissiveFactor":[0,1,0]}})",
            texture);
        Entity root = scene.d.environment(std::string("unshown_") + c.name + ".gltf", quad_gltf(f, q));
        for (int i = 0; i < 3; ++i) scene.d.app->update();
        Screenshot s = scene.d.frame();
        s.save_ppm(artefact(std::string("engine_unshown_") + c.name + ".ppm"));
        scene.d.world().despawn(root);
        EXPECT_TRUE(near(at(s, {0, 0, 0}), {0, 255, 0, 255}, 2))
            << "drawn without its texture: " << text_of(at(s, {0, 0, 0}));
        std::size_t lines = 0;
        for (const auto& r : log.records())
            if (r.message.find(c.logged) != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1u);
    }
}

// A glowing green mesh of the given primitive (JSON members besides its material) with a black
// base colour, in darkness: only the faces it turns towards the camera show.
std::string glowing_gltf(Fixture& f, const std::string& primitive) {
    return f.json(fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{{{},"material":0}}]}}],)"
        R"("materials":[{{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1]}},"emissiveFactor":[0,1,0]}}])",
        primitive));
}

// A black material glowing with the texture's colours.
std::string glowing_texture(int texture) {
    return fmt::format(
        R"({{"pbrMetallicRoughness":{{"baseColorFactor":[0,0,0,1]}},"emissiveTexture":{{"index":{}}},"emissiveFactor":[1,1,1]}})",
        texture);
}

// Strips and fans draw their triangles, each with its front where the file puts it (a one-sided
// quad, so a triangle wound the wrong way would not show).
TEST(Environment, StripsAndFansDrawEveryTriangleFacingTheCamera) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(0.0f));
    struct Case {
        const char* name;
        int mode;
        std::vector<float> positions;
        std::vector<std::uint16_t> indices;  // none: in order
        // The middle of each of its two triangles, clear of the diagonal they share.
        glm::vec3 first, second;
    };
    constexpr float third = 1.0f / 3;
    const Case cases[] = {
        {"strip", 5, {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}, {}, {-third, -third, 0}, {third, third, 0}},
        {"fan",
         6,
         {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0},
         {0, 1, 2, 3},
         {third, -third, 0},
         {-third, third, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::string primitive =
            fmt::format(R"("attributes":{{"POSITION":{},"NORMAL":{}}},"mode":{})", f.vec3(c.positions),
                        f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}), c.mode);
        if (!c.indices.empty()) primitive += fmt::format(R"(,"indices":{})", f.u16(c.indices));
        Screenshot s = scene.show(std::string("mode_") + c.name + ".gltf", glowing_gltf(f, primitive));
        for (glm::vec3 p : {c.first, c.second})
            EXPECT_TRUE(near(at(s, p), {0, 255, 0, 255}, 3))
                << p.x << ", " << p.y << ": " << text_of(at(s, p));
    }
}

// Sparse accessors place the vertices they hold: over zeros (no buffer view), or over a base.
TEST(Environment, SparseAccessorsPlaceTheirVertices) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(0.0f));
    struct Case {
        const char* name;
        std::vector<float> base;  // none: zeros
        std::vector<std::uint8_t> indices;
        std::vector<float> values;
        glm::vec3 lit, dark;
    };
    const Case cases[] = {
        {"over_zeros",
         {},
         {0, 1, 2, 3},
         {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0},
         {0.5f, 0.5f, 0},
         {1.2f, 0, 0}},
        // A small quad whose top right corner the sparse values pull out.
        {"over_a_base",
         {-0.2f, -0.2f, 0, 0.2f, -0.2f, 0, 0.2f, 0.2f, 0, -0.2f, 0.2f, 0},
         {2},
         {1, 1, 0},
         {0.6f, 0.5f, 0},
         {-0.6f, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = [](const std::vector<float>& v) {
            return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
        };
        Fixture f;
        std::string base = c.base.empty() ? "" : fmt::format(R"("bufferView":{},)", f.view(bytes(c.base)));
        int indices = f.view(std::string(c.indices.begin(), c.indices.end()));
        int values = f.view(bytes(c.values));
        f.accessors.push_back(fmt::format(
            R"({{{}"componentType":5126,"type":"VEC3","count":4,"sparse":{{"count":{},"indices":{{"bufferView":{},"componentType":5121}},"values":{{"bufferView":{}}}}}}})",
            base, c.indices.size(), indices, values));
        int pos = static_cast<int>(f.accessors.size() - 1);
        std::string primitive =
            fmt::format(R"("attributes":{{"POSITION":{},"NORMAL":{}}},"indices":{})", pos,
                        f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}), f.u16({0, 1, 2, 0, 2, 3}));
        Screenshot s = scene.show(std::string("sparse_") + c.name + ".gltf", glowing_gltf(f, primitive));
        EXPECT_TRUE(near(at(s, c.lit), {0, 255, 0, 255}, 3)) << text_of(at(s, c.lit));
        EXPECT_TRUE(near(at(s, c.dark), {0, 0, 0, 255}, 3)) << text_of(at(s, c.dark));
    }
}

// A mesh without normals is flat: each face evenly lit, the ridge between two faces sharp.
TEST(Environment, WithoutNormalsEachFaceIsLitEvenly) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    // From the front left: the left face turns towards it, the right one away.
    scene.d.light({DirectionalLight{{1, 0, -1}, glm::vec3(0.8f)}}, glm::vec3(0.0f));
    Fixture f;
    // A tent: two faces meeting at a ridge along Y, the ridge's vertices shared.
    int pos = f.vec3({-1, -1, 0, -1, 1, 0, 0, -1, 0.5f, 0, 1, 0.5f, 1, -1, 0, 1, 1, 0});
    int idx = f.u16({0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5});
    std::string gltf = f.json(fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"materials":[{{"pbrMetallicRoughness":{{"metallicFactor":0}}}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}},"indices":{},"material":0}}]}}])",
        pos, idx));
    Screenshot s = scene.show("flat_tent.gltf", gltf);
    auto on_face = [](float x) { return glm::vec3(x, 0, 0.5f * (1.0f - std::abs(x))); };
    const int outer_left = at(s, on_face(-0.8f)).g, inner_left = at(s, on_face(-0.2f)).g;
    const int inner_right = at(s, on_face(0.2f)).g, outer_right = at(s, on_face(0.8f)).g;
    EXPECT_NEAR(outer_left, inner_left, 4) << "one face, one brightness";
    EXPECT_NEAR(outer_right, inner_right, 4);
    EXPECT_GT(inner_left, inner_right + 60) << "a sharp ridge";
}

// An image that lies outside the model's folder is not read: the mesh draws without it.
TEST(Environment, AnImageOutsideTheModelsFolderIsNotDrawn) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    scene.d.light({}, glm::vec3(0.0f));
    const auto root = scene.d.env.root();
    std::filesystem::create_directories(root / "outside");
    std::filesystem::create_directories(root / "model");
    std::ofstream(root / "outside" / "secret.png", std::ios::binary) << image_of(1, 1, {{255, 0, 0, 255}});
    Fixture f;
    f.images.push_back(R"({"uri":"../outside/secret.png"})");
    Quad q;
    q.material = glowing_texture(f.texture(0));
    base::log::Capture log;
    Entity model = scene.d.environment("model/escape.gltf", quad_gltf(f, q));
    Screenshot s = scene.d.frame();
    s.save_ppm(artefact("engine_image_outside.ppm"));
    scene.d.world().despawn(model);
    EXPECT_TRUE(near(at(s, {0, 0, 0}), {255, 255, 255, 255}, 2))
        << "drawn without it: " << text_of(at(s, {0, 0, 0}));
    EXPECT_TRUE(log.contains(
        base::log::Level::Warn, "engine::gltf",
        "image 0 ('../outside/secret.png') lies outside the model's folder (only files inside it "
        "are read); drawn without it"));
}

// The meshes show in the first frame they are in the world, drawn as if without their textures
// but for emission, which waits for its texture; the textures follow.
TEST(Environment, MeshesShowBeforeTheirTextures) {
    Scene scene;
    ASSERT_TRUE(scene.ok);
    struct Case {
        const char* name;
        bool emission;  // the red texel glows (in the dark), else it is the base colour (in white light)
        glm::u8vec4 first, next;
    };
    const Case cases[] = {
        {"base_colour", false, {255, 255, 255, 255}, {255, 0, 0, 255}},
        {"emission", true, {0, 0, 0, 255}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.d.light({}, glm::vec3(c.emission ? 0.0f : 1.0f));
        Fixture f;
        const int texture = f.texture(f.image(image_of(1, 1, {{255, 0, 0, 255}})));
        Quad q;
        q.material =
            c.emission
                ? glowing_texture(texture)
                : fmt::format(
                      R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}},"metallicFactor":0}}}})",
                      texture);
        Entity root = scene.d.spawn_environment(std::string("later_") + c.name + ".gltf", quad_gltf(f, q));
        Screenshot first = scene.d.frame();
        Screenshot next = scene.d.frame();
        first.save_ppm(artefact(std::string("engine_later_") + c.name + "_first.ppm"));
        next.save_ppm(artefact(std::string("engine_later_") + c.name + "_next.ppm"));
        scene.d.world().despawn(root);
        // A little sheen whitens the lit red.
        EXPECT_TRUE(near(at(first, {0, 0, 0}), c.first, 40))
            << "before its texture: " << text_of(at(first, {0, 0, 0}));
        EXPECT_TRUE(near(at(next, {0, 0, 0}), c.next, 40)) << "with it: " << text_of(at(next, {0, 0, 0}));
    }
}

}  // namespace
