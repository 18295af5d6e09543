#include "engine/gltf.hpp"
#include "engine/default_plugins.hpp"
#include "engine/picking.hpp"

#include "engine/testing/gltf_fixture.hpp"
#include "engine/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <fstream>

using namespace engine;

namespace {

// A 2×1 RGBA PNG: opaque red, then half-transparent blue.
const char* kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";

using test::Fixture;
using test::TempDir;
using test::unbase64;

std::string triangle_gltf() {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    int idx = f.u16({0, 1, 2});
    return f.json(
        fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"name":"tri","mesh":0}}],)"
                    R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}},"indices":{}}}]}}])",
                    pos, idx));
}

// The asset server's error line for `file`, with `reason` in it.
bool load_failure_logged(const base::log::Capture& log, const std::string& file, const std::string& reason) {
    for (const auto& r : log.records())
        if (r.level == base::log::Level::Error && r.target == "engine::asset" &&
            r.message.find(file) != std::string::npos && r.message.find(reason) != std::string::npos)
            return true;
    return false;
}

struct Loaded {
    App app;
    Entity root;
    explicit Loaded(const std::string& path, AssetSettings::Mode mode = AssetSettings::Mode::Synchronous) {
        app.add_plugins(AssetPlugin{AssetSettings{"assets", UnapprovedPathMode::Allow, mode}},
                        TransformPlugin{}, GltfPlugin{});
        auto& server = app.world().resource<AssetServer>();
        root = app.world().spawn(SceneRoot{server.load<Scene>(path)}, Transform{}, GlobalTransform{});
        server.wait_idle();
        app.run_frames(2);
    }
    World& world() { return app.world(); }
    std::vector<Entity> children(Entity e) {
        const Children* c = world().get<Children>(e);
        return c ? c->entities : std::vector<Entity>{};
    }
    // The single primitive entity under the single node under the root.
    Entity only_primitive() {
        auto nodes = children(root);
        if (nodes.size() != 1) return Entity::placeholder();
        auto prims = children(nodes[0]);
        return prims.size() == 1 ? prims[0] : Entity::placeholder();
    }
};

}  // namespace

TEST(Gltf, TriangleByAbsolutePathInBothModes) {
    for (auto mode : {AssetSettings::Mode::Synchronous, AssetSettings::Mode::Background}) {
        TempDir dir;
        Loaded l(dir.write("tri.gltf", triangle_gltf()) + "#Scene0", mode);
        auto nodes = l.children(l.root);
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(l.world().component<Name>(nodes[0]).name, "tri");
        Entity prim = l.only_primitive();
        ASSERT_FALSE(prim.is_placeholder());
        const Mesh& mesh = l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh);
        EXPECT_EQ(mesh.positions, (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
        // No normals in the file: made from the face; no UVs: zeros.
        EXPECT_EQ(mesh.normals, (std::vector<glm::vec3>(3, {0, 0, 1})));
        EXPECT_EQ(mesh.uvs.size(), 3u);
        const auto& mat = l.world().resource<Assets<StandardMaterial>>().at(
            l.world().component<MeshMaterial3d>(prim).material);
        EXPECT_EQ(mat.base_color, glm::vec4(1.0f));
        EXPECT_FALSE(mat.texture.is_valid());
    }
}

std::string textured_quad_glb() {
    Fixture f;
    int pos = f.vec3({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
    int nrm = f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    int uv = f.vec2({0, 1, 1, 1, 1, 0, 0, 0});
    int idx = f.u16({0, 1, 2, 0, 2, 3});
    int png = f.view(unbase64(kPngBase64));
    std::string rest = fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{},"NORMAL":{},"TEXCOORD_0":{}}},"indices":{},"material":0}}]}}],)"
        R"("images":[{{"bufferView":{},"mimeType":"image/png"}}],"textures":[{{"source":0}}],)"
        R"("materials":[{{"pbrMetallicRoughness":{{"baseColorFactor":[0.5,0.25,1,1],"baseColorTexture":{{"index":0}},)"
        R"("metallicFactor":0.25,"roughnessFactor":0.75}},"emissiveFactor":[1,0.5,0],"doubleSided":true}}])",
        pos, nrm, uv, idx, png);
    return f.glb(rest);
}

TEST(Gltf, TexturedQuadGlbWithEmbeddedPng) {
    TempDir dir;
    Loaded l(dir.write("quad.glb", textured_quad_glb()) + "#Scene0");
    Entity prim = l.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const Mesh& mesh = l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh);
    EXPECT_EQ(mesh.uvs[2], glm::vec2(1, 0));
    EXPECT_EQ(mesh.indices.size(), 6u);
    const auto& mat =
        l.world().resource<Assets<StandardMaterial>>().at(l.world().component<MeshMaterial3d>(prim).material);
    EXPECT_EQ(mat.base_color, glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(mat.metallic, 0.25f);
    EXPECT_FLOAT_EQ(mat.roughness, 0.75f);
    EXPECT_EQ(mat.emissive, glm::vec3(1.0f, 0.5f, 0.0f));
    EXPECT_TRUE(mat.double_sided);
    const Image& image = l.world().resource<Assets<Image>>().at(mat.texture.image);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
    // What the renderer draws.
    const LitMaterial& lit = l.world().component<LitMaterial>(prim);
    EXPECT_EQ(lit.texture, mat.texture);
    EXPECT_EQ(lit.base_color, mat.base_color);
}

TEST(Gltf, NestedNodesKeepTheirTransformsAndTheSceneInstancesTwice) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Parent: moved by x = 1 and scaled 2; child: a matrix moving by y = 1.
    std::string rest = fmt::format(
        R"("scene":0,"scenes":[{{"nodes":[0]}}],"nodes":[{{"name":"outer","translation":[1,0,0],"scale":[2,2,2],"children":[1]}},)"
        R"({{"name":"inner","matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,1,0,1],"mesh":0}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])",
        pos);
    TempDir dir;
    std::string path = dir.write("nested.gltf", f.json(rest));
    Loaded l(path);  // no label: the default scene
    auto outer = l.children(l.root);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(l.world().component<Name>(outer[0]).name, "outer");
    auto inner = l.children(outer[0]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(l.world().component<Name>(inner[0]).name, "inner");
    EXPECT_EQ(l.world().component<Transform>(inner[0]).translation, glm::vec3(0, 1, 0));
    auto prim = l.children(inner[0]);
    ASSERT_EQ(prim.size(), 1u);
    EXPECT_EQ(l.world().component<GlobalTransform>(prim[0]).translation(), glm::vec3(1, 2, 0));

    // A second root of the same path shares the meshes (one load) and gets its own entities.
    std::size_t meshes = l.world().resource<Assets<Mesh>>().len();
    Entity second =
        l.world().spawn(SceneRoot{l.world().resource<AssetServer>().load<Scene>(path)}, Transform{});
    l.app.run_frames(1);
    EXPECT_EQ(l.children(second).size(), 1u);
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().len(), meshes);
}

TEST(Gltf, BadFilesLeaveTheRootEmptyAndLog) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    int idx = f.u16({0, 1, 7});
    auto mesh_with = [&](const std::string& prim) {
        return f.json(R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[)" + prim +
                      "]}]");
    };
    struct Case {
        const char* name;
        std::string file;
        std::string label;
        const char* error;
    };
    std::vector<Case> cases{
        {"garbage.gltf", "not json at all", "Scene0", ""},
        {"garbage.glb", std::string("glTF\x02\0\0\0 short", 14), "Scene0", ""},  // its NULs kept
        {"index.gltf", mesh_with(fmt::format(R"({{"attributes":{{"POSITION":{}}},"indices":{}}})", pos, idx)),
         "Scene0", "index 7 beyond the 3 vertices"},
        {"accessor.gltf", mesh_with(R"({"attributes":{"POSITION":9}})"), "Scene0",
         "POSITION: accessor 9 does not exist"},
        {"child.gltf", f.json(R"("scenes":[{"nodes":[0]}],"nodes":[{"children":[4]}])"), "Scene0",
         "node 0 has a child 4 that does not exist"},
        {"label.gltf", triangle_gltf(), "Scene1", "the file has 1 scenes, not a scene 1"},
        {"mesh.gltf", triangle_gltf(), "Mesh0", "no part labelled 'Mesh0'"},
    };
    // A view past its buffer's end.
    Fixture g;
    int p2 = g.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    g.views[0] = R"({"buffer":0,"byteOffset":0,"byteLength":400})";
    cases.push_back(
        {"view.gltf",
         g.json(fmt::format(
             R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])",
             p2)),
         "Scene0", ""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        base::log::Capture log;
        Loaded l(dir.write(c.name, c.file) + "#" + c.label);
        EXPECT_FALSE(l.world().has<Children>(l.root));
        EXPECT_EQ(l.world().entity_count(), 1u);
        EXPECT_TRUE(load_failure_logged(log, c.name, c.error));
    }
    TempDir dir;
    Loaded missing((dir.path / "absent.glb").string());
    EXPECT_FALSE(missing.world().has<Children>(missing.root));
}

TEST(Gltf, NodesReachedTwicePlacedOnce) {
    // A cycle (0 → 1 → 0) and a node listed twice must not loop or duplicate.
    std::string json =
        R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0,1]}],"nodes":[{"children":[1]},{"children":[0]}]})";
    auto data = read_gltf_bytes(std::vector<unsigned char>(json.begin(), json.end()), "/", false);
    ASSERT_TRUE(data) << data.error();
    auto scene = gltf_scene(std::move(*data), "Scene0");
    ASSERT_TRUE(scene);
    World world;
    Entity root = world.spawn(Transform{});
    scene->on_loaded(world);
    scene->spawn(world, root);
    EXPECT_EQ(world.entity_count(), 3u);
}

TEST(Gltf, WithTheDefaultPluginsLoadedMeshesArePickable) {
    TempDir dir;
    std::string path = dir.write("tri.gltf", triangle_gltf());
    App app;
    DefaultPlugins defaults;
    defaults.assets.settings.unapproved_path_mode = UnapprovedPathMode::Allow;
    app.add_plugins(defaults, GltfPlugin{}, MeshPickingPlugin{});
    Entity root = app.world().spawn(
        SceneRoot{app.world().resource<AssetServer>().load<Scene>(path + "#Scene0")}, Transform{});
    app.world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{}, Transform::from_xyz(0.25f, 0.25f, 3.0f));
    app.run_frames(2);
    const Children* nodes = app.world().get<Children>(root);
    ASSERT_TRUE(nodes && nodes->size() == 1);
    const Children* prims = app.world().get<Children>(nodes->entities[0]);
    ASSERT_TRUE(prims && prims->size() == 1);

    std::vector<glm::vec3> clicked;
    app.world().observe(prims->entities[0],
                        [&](On<Pointer<Click>> click) { clicked.push_back(click->hit.position); });
    Entity window = Entity::placeholder();
    for (auto [e, w] : Query<Entity, Window&, With<PrimaryWindow>>(app.world())) {
        window = e;
        w.cursor_position = glm::dvec2(w.resolution.physical_width / 2.0, w.resolution.physical_height / 2.0);
    }
    for (auto state : {ButtonState::Pressed, ButtonState::Released})
        app.world().write_message(MouseButtonInput{base::MouseKey{}, state, window});
    app.run_frames(1);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_NEAR(clicked[0].x, 0.25f, 1e-4f);
    EXPECT_NEAR(clicked[0].y, 0.25f, 1e-4f);
    EXPECT_NEAR(clicked[0].z, 0.0f, 1e-4f);
}

TEST(Gltf, DamagedBytesGiveErrorsNotCrashes) {
    std::string glb = textured_quad_glb();
    ASSERT_TRUE(read_gltf_bytes(std::vector<unsigned char>(glb.begin(), glb.end()), "/", true));
    std::size_t failures = 0;
    auto check = [&](const std::string& bytes) {
        auto data =
            read_gltf_bytes(std::vector<unsigned char>(bytes.begin(), bytes.end()), "/nonexistent", true);
        if (!data) {
            ++failures;
            EXPECT_FALSE(data.error().empty());
        }
    };
    for (std::size_t n = 0; n < glb.size(); ++n) check(glb.substr(0, n));
    for (std::size_t i = 0; i < glb.size(); ++i) {
        std::string bad = glb;
        bad[i] = static_cast<char>(~static_cast<unsigned char>(bad[i]));
        check(bad);
    }
    EXPECT_GE(failures, glb.size()) << "every truncation fails";
}

TEST(Gltf, ExternalBufferAndImageBesideTheFile) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    TempDir dir;
    dir.write("tri.bin", f.bin);
    dir.write("tex.png", unbase64(kPngBase64));
    std::string json = f.json(
        fmt::format(
            R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"images":[{{"uri":"tex.png"}}],"textures":[{{"source":0}}],)"
            R"("materials":[{{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":0}}}}}}],)"
            R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}},"material":0}}]}}])",
            pos),
        false);
    json.replace(json.find(R"("byteLength":)"), 0, R"("uri":"tri.bin",)");
    Loaded l(dir.write("tri.gltf", json));
    Entity prim = l.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const auto& mat =
        l.world().resource<Assets<StandardMaterial>>().at(l.world().component<MeshMaterial3d>(prim).material);
    EXPECT_EQ(l.world().resource<Assets<Image>>().at(mat.texture.image).rgba[2], 0u);
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh).indices.size(),
              3u);

    // A missing image: the scene still comes, untextured, and the reason is logged.
    std::filesystem::remove(dir.path / "tex.png");
    base::log::Capture log;
    Loaded untextured(dir.write("untextured.gltf", json));
    prim = untextured.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const auto& plain = untextured.world().resource<Assets<StandardMaterial>>().at(
        untextured.world().component<MeshMaterial3d>(prim).material);
    EXPECT_FALSE(plain.texture.is_valid());
    EXPECT_FALSE(untextured.world().component<LitMaterial>(prim).texture.is_valid());
    EXPECT_TRUE(log.contains(base::log::Level::Warn, "engine::gltf",
                             "image 0 ('tex.png') has no pixels; drawn without it"));
}

namespace {

// A quad per material; `materials` and `extra` (more top-level members) as JSON.
std::string quads_gltf(Fixture& f, std::size_t count, const std::string& materials,
                       const std::string& attributes = "", const std::string& extra = "") {
    int pos = f.vec3({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
    int uv = f.vec2({0, 1, 1, 1, 1, 0, 0, 0});
    int idx = f.u16({0, 1, 2, 0, 2, 3});
    std::vector<std::string> prims;
    for (std::size_t m = 0; m < count; ++m)
        prims.push_back(
            fmt::format(R"({{"attributes":{{"POSITION":{},"TEXCOORD_0":{}{}}},"indices":{},"material":{}}})",
                        pos, uv, attributes, idx, m));
    return f.json(fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{}]}}],"materials":[{}]{})",
        Fixture::join(prims), materials, extra));
}

std::vector<Entity> primitives(Loaded& l) {
    auto nodes = l.children(l.root);
    return nodes.size() == 1 ? l.children(nodes[0]) : std::vector<Entity>{};
}

const LitMaterial& material_of(Loaded& l, Entity prim) {
    return l.world().resource<Assets<StandardMaterial>>().at(
        l.world().component<MeshMaterial3d>(prim).material);
}

}  // namespace

// A texture nobody here decodes (a KTX2 file, say), or whose bytes are not where the file says,
// costs its materials their texture, with one line naming it; the other materials keep theirs
// and the model loads.
TEST(Gltf, AnUndecodableImageLeavesItsMaterialsUntexturedAndTheRestLoads) {
    enum class Source { File, Buffer, PastTheBuffer };
    struct Case {
        const char* name;
        Source source;
        const char* logged;
    };
    for (const Case& c : {Case{"a .ktx2 file beside the model", Source::File,
                               "image 0 ('tex.ktx2') cannot be decoded; drawn without it"},
                          Case{"bytes in the buffer", Source::Buffer,
                               "image 0 ('image/ktx2') cannot be decoded; drawn without it"},
                          Case{"a view past the buffer's end", Source::PastTheBuffer,
                               "image 0 ('image/png') lies outside its buffer; drawn without it"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Fixture f;
        dir.write("tex.ktx2", "\xABKTX 20\xBB\r\n\x1A\n and then nothing stb knows");
        if (c.source == Source::File) {
            f.images.push_back(R"({"uri":"tex.ktx2","mimeType":"image/ktx2"})");
        } else if (c.source == Source::Buffer) {
            f.image("\xABKTX 20\xBB\r\n\x1A\n and then nothing stb knows", "image/ktx2");
        } else {
            f.views.push_back(R"({"buffer":0,"byteOffset":0,"byteLength":4000000})");
            f.images.push_back(
                fmt::format(R"({{"bufferView":{},"mimeType":"image/png"}})", f.views.size() - 1));
        }
        f.image(unbase64(kPngBase64));
        f.texture(0);
        f.texture(1);
        std::string json = quads_gltf(
            f, 2,
            R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}},"emissiveTexture":{"index":0}},)"
            R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":1}}})");
        base::log::Capture log;
        Loaded l(dir.write("model.gltf", json));
        auto prims = primitives(l);
        ASSERT_EQ(prims.size(), 2u) << "the model loads";
        EXPECT_FALSE(material_of(l, prims[0]).texture.is_valid());
        EXPECT_FALSE(material_of(l, prims[0]).emissive_texture.is_valid());
        EXPECT_FALSE(l.world().component<LitMaterial>(prims[0]).texture.is_valid());
        ASSERT_TRUE(material_of(l, prims[1]).texture.is_valid());
        EXPECT_EQ(l.world().resource<Assets<Image>>().at(material_of(l, prims[1]).texture.image).width, 2u);
        std::size_t lines = 0;
        for (const auto& r : log.records()) {
            if (r.level == base::log::Level::Error) ADD_FAILURE() << r.message;
            if (r.message.find("image 0") != std::string::npos) ++lines;
        }
        EXPECT_EQ(lines, 1u);
        EXPECT_TRUE(log.contains(base::log::Level::Warn, "engine::gltf", c.logged));
    }
}

namespace {

// A 16 x 16 picture of four flat quarters (red, green, blue, white; grey levels in one channel),
// as a JPEG of `channels` channels or a PNG.
std::string quarters(int channels, bool png) {
    const std::uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 210}, {240, 240, 240}};
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const auto& c = colours[(y / 8) * 2 + x / 8];
            for (int i = 0; i < channels; ++i) pixels.push_back(channels == 1 ? c[0] : c[i]);
        }
    std::string out;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    if (png)
        stbi_write_png_to_func(append, &out, 16, 16, channels, pixels.data(), 16 * channels);
    else
        stbi_write_jpg_to_func(append, &out, 16, 16, channels, pixels.data(), 95);
    return out;
}

}  // namespace

// JPEGs (the usual textures of scanned models, read by their own decoder) and PNGs arrive as
// RGBA of their colours; a JPEG cut short costs only its own materials.
TEST(Gltf, ImagesArriveAsTheirColoursWhateverTheirKind) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* mime;
        bool grey;
    };
    const Case cases[] = {
        {"a colour JPEG", quarters(3, false), "image/jpeg", false},
        {"a grey JPEG", quarters(1, false), "image/jpeg", true},
        {"a colour PNG", quarters(3, true), "image/png", false},
    };
    const int expected[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 210}, {240, 240, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.texture(f.image(c.bytes, c.mime));
        f.texture(f.image(c.bytes.substr(0, c.bytes.size() / 2), c.mime));  // cut short
        TempDir dir;
        base::log::Capture log;
        Loaded l(dir.write("model.gltf",
                           quads_gltf(f, 2,
                                      R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},)"
                                      R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":1}}})")));
        auto prims = primitives(l);
        ASSERT_EQ(prims.size(), 2u) << "the model loads";
        ASSERT_TRUE(material_of(l, prims[0]).texture.is_valid());
        const Image& image = l.world().resource<Assets<Image>>().at(material_of(l, prims[0]).texture.image);
        ASSERT_EQ(image.width, 16u);
        ASSERT_EQ(image.height, 16u);
        ASSERT_EQ(image.rgba.size(), 16u * 16u * 4u);
        for (int q = 0; q < 4; ++q) {
            const std::size_t at = (std::size_t{static_cast<unsigned>((q / 2) * 8 + 4)} * 16 +
                                    static_cast<unsigned>((q % 2) * 8 + 4)) *
                                   4;
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(image.rgba[at + static_cast<unsigned>(i)],
                            c.grey ? expected[q][0] : expected[q][i], 6)
                    << "quarter " << q << " channel " << i;
            EXPECT_EQ(image.rgba[at + 3], 255) << "quarter " << q;
        }
        EXPECT_FALSE(image.mips.empty());
        EXPECT_FALSE(material_of(l, prims[1]).texture.is_valid()) << "the cut image";
        EXPECT_TRUE(log.contains(base::log::Level::Warn, "engine::gltf",
                                 fmt::format("image 1 ('{}') cannot be decoded; drawn without it", c.mime)));
    }
}

TEST(Gltf, FilesRequiringAnExtensionTheLoaderLacksAreRefusedByName) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    auto file = [&](const std::string& required, const std::string& extra = "") {
        return f.json(fmt::format(
            R"("extensionsUsed":[{0}],"extensionsRequired":[{0}],"scenes":[{{"nodes":[0]}}],)"
            R"("nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{{"attributes":{{"POSITION":{1}}}}}]}}]{2})",
            required, pos, extra));
    };
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    };
    const Case cases[] = {
        {"draco.gltf", file(R"("KHR_draco_mesh_compression")"),
         "requires the extension KHR_draco_mesh_compression,"},
        // A compressed buffer without a file: the parser itself gives up, yet the line names why.
        {"meshopt.gltf",
         R"({"asset":{"version":"2.0"},"extensionsUsed":["EXT_meshopt_compression"],"extensionsRequired":["EXT_meshopt_compression"],
            "buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,AAAAAA=="},
                       {"byteLength":36,"extensions":{"EXT_meshopt_compression":{"fallback":true}}}],
            "bufferViews":[{"buffer":1,"byteLength":36,"extensions":{"EXT_meshopt_compression":
                {"buffer":0,"byteLength":4,"byteStride":12,"mode":"ATTRIBUTES","count":3}}}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}]})",
         "requires the extension EXT_meshopt_compression,"},
        {"ktx2.gltf",
         file(
             R"("KHR_texture_basisu")",
             R"(,"images":[{"uri":"absent.ktx2"}],"textures":[{"extensions":{"KHR_texture_basisu":{"source":0}}}])"),
         "requires the extension KHR_texture_basisu,"},
        {"two.gltf", file(R"("KHR_texture_transform","KHR_materials_volume")"),
         "requires the extensions KHR_texture_transform, KHR_materials_volume,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        base::log::Capture log;
        Loaded l(dir.write(c.name, c.file));
        EXPECT_FALSE(l.world().has<Children>(l.root));
        EXPECT_TRUE(load_failure_logged(log, c.name, c.error));
    }

    // Quantized attributes are integers, which the loader reads: a file requiring them loads.
    Fixture q;
    int quantized =
        q.accessor(std::vector<std::uint16_t>{0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0}, 5123, "VEC3", 3);
    std::string json = q.json(fmt::format(
        R"("extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"],)"
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])",
        quantized));
    TempDir dir;
    Loaded l(dir.write("quantized.gltf", json));
    Entity prim = l.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh).positions[1],
              glm::vec3(2, 0, 0));
}

TEST(Gltf, SamplersUvSetsColoursAndTangentsComeFromTheFile) {
    using W = ImageSampler::Wrap;
    using F = ImageSampler::Filter;
    struct Case {
        const char* sampler;  // JSON members; empty: the texture has none
        ImageSampler expected;
    };
    const Case cases[] = {
        {"", {}},
        {R"("wrapS":33071,"wrapT":33648)",
         {W::ClampToEdge, W::MirroredRepeat, F::Linear, F::Linear, F::Linear}},
        {R"("magFilter":9728,"minFilter":9728)",
         {W::Repeat, W::Repeat, F::Nearest, F::Nearest, std::nullopt}},
        {R"("magFilter":9729,"minFilter":9729)", {W::Repeat, W::Repeat, F::Linear, F::Linear, std::nullopt}},
        {R"("minFilter":9984)", {W::Repeat, W::Repeat, F::Linear, F::Nearest, F::Nearest}},
        {R"("minFilter":9985)", {W::Repeat, W::Repeat, F::Linear, F::Linear, F::Nearest}},
        {R"("minFilter":9986)", {W::Repeat, W::Repeat, F::Linear, F::Nearest, F::Linear}},
        {R"("minFilter":9987,"wrapS":10497)", {W::Repeat, W::Repeat, F::Linear, F::Linear, F::Linear}},
    };
    Fixture f;
    int img = f.image(unbase64(kPngBase64));
    std::vector<std::string> materials;
    for (const Case& c : cases)
        materials.push_back(fmt::format(R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}}}}}})",
                                        f.texture(img, c.sampler)));
    // The last material also names a second UV set and a normal map, which wants tangents.
    materials.back() =
        fmt::format(R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{},"texCoord":1}}}},)"
                    R"("normalTexture":{{"index":{}}},"occlusionTexture":{{"index":{},"strength":0.5}}}})",
                    f.texture(img, cases[std::size(cases) - 1].sampler), f.texture(img), f.texture(img));
    int uv1 = f.vec2({1, 1, 0, 1, 0, 0, 1, 0});
    int colors = f.accessor(
        std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0}, 5121,
        "VEC4", 4, R"(,"normalized":true)");
    // Normals given, so the quads keep their four shared vertices.
    int normals = f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    TempDir dir;
    Loaded l(dir.write("samplers.gltf", quads_gltf(f, std::size(cases), Fixture::join(materials),
                                                   fmt::format(R"(,"TEXCOORD_1":{},"COLOR_0":{},"NORMAL":{})",
                                                               uv1, colors, normals))));
    auto prims = primitives(l);
    ASSERT_EQ(prims.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].sampler);
        EXPECT_EQ(material_of(l, prims[i]).texture.sampler, cases[i].expected);
        EXPECT_EQ(l.world().component<LitMaterial>(prims[i]).texture, material_of(l, prims[i]).texture);
    }
    const LitMaterial& last = material_of(l, prims.back());
    EXPECT_EQ(last.texture.texcoord, 1);
    EXPECT_EQ(last.normal.texcoord, 0);
    EXPECT_FLOAT_EQ(last.occlusion_strength, 0.5f);
    EXPECT_EQ(material_of(l, prims[0]).texture.texcoord, 0);

    const auto& meshes = l.world().resource<Assets<Mesh>>();
    const Mesh& plain = meshes.at(l.world().component<Mesh3d>(prims[0]).mesh);
    EXPECT_EQ(plain.uvs1[0], glm::vec2(1, 1));
    ASSERT_EQ(plain.colors.size(), 4u);
    EXPECT_NEAR(plain.colors[1].g, 1.0f, 1e-6f);
    EXPECT_NEAR(plain.colors[1].a, 128.0f / 255.0f, 1e-6f);
    EXPECT_TRUE(plain.tangents.empty()) << "no normal map, no tangents";
    const Mesh& mapped = meshes.at(l.world().component<Mesh3d>(prims.back()).mesh);
    ASSERT_EQ(mapped.tangents.size(), 4u);
    // u grows along +X; the image's top (v = 0) is at +Y, the bitangent's way: a right-handed frame.
    for (const glm::vec4& t : mapped.tangents) EXPECT_EQ(t, glm::vec4(1, 0, 0, 1));

    // The texture's image comes with its mipmaps, made while loading.
    const Image& image = l.world().resource<Assets<Image>>().at(last.texture.image);
    EXPECT_EQ(image.mips_generation, image.generation);
    ASSERT_EQ(image.mips.size(), 1u);  // 2×1 → 1×1
    EXPECT_EQ(image.mips[0].size(), 4u);
}

namespace {

// Records at `level` from the glTF loader that hold `text`.
std::size_t lines_with(const base::log::Capture& log, base::log::Level level, const std::string& text) {
    std::size_t n = 0;
    for (const auto& r : log.records())
        if (r.level == level && r.target == "engine::gltf" && r.message.find(text) != std::string::npos) ++n;
    return n;
}

const Mesh& mesh_of(Loaded& l, Entity prim) {
    return l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh);
}

}  // namespace

// Strips and fans are drawn as the triangles they stand for, each wound so that its front stays in
// front; points and lines are left out with one line naming their mesh, and the rest draws.
TEST(Gltf, StripsAndFansBecomeTrianglesWoundAsMeantAndPointsAndLinesAreLeftOut) {
    struct Case {
        const char* name;
        int mode;
        bool indexed;
        std::vector<std::uint32_t> triangles;
    };
    const Case cases[] = {
        {"strip", 5, false, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
        {"indexed strip", 5, true, {4, 3, 2, 3, 1, 2, 2, 1, 0}},
        {"fan", 6, false, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
        {"list", 4, false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 2, 0});
        int nrm = f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
        std::string indices = c.indexed ? fmt::format(R"(,"indices":{})", f.u16({4, 3, 2, 1, 0})) : "";
        std::string triangles = fmt::format(R"({{"attributes":{{"POSITION":{},"NORMAL":{}}},"mode":{}{}}})",
                                            pos, nrm, c.mode, indices);
        std::string others;
        for (int mode : {0, 1, 2, 3})
            others += fmt::format(R"(,{{"attributes":{{"POSITION":{}}},"mode":{}}})", pos, mode);
        std::string json =
            f.json(fmt::format(R"("scenes":[{{"nodes":[0,1]}}],"nodes":[{{"mesh":0}},{{"mesh":1}}],)"
                               R"("meshes":[{{"primitives":[{}]}},{{"name":"Wires","primitives":[{}{}]}}])",
                               triangles, triangles, others));
        TempDir dir;
        base::log::Capture log;
        Loaded l(dir.write("modes.gltf", json));
        auto nodes = l.children(l.root);
        ASSERT_EQ(nodes.size(), 2u);
        auto first = l.children(nodes[0]);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(mesh_of(l, first[0]).indices, c.triangles);
        EXPECT_EQ(l.children(nodes[1]).size(), 1u) << "the mesh's triangles still draw";
        EXPECT_EQ(
            lines_with(log, base::log::Level::Warn,
                       "mesh 1 ('Wires'): points and lines are not drawn; 4 of its primitives left out"),
            1u);
        EXPECT_EQ(lines_with(log, base::log::Level::Warn, "mesh 0"), 0u);
    }
}

// Sparse accessors: their values written over the base elements, or over zeros without a buffer
// view; a broken one fails the file with a reason.
TEST(Gltf, SparseAccessorsWriteTheirValuesOverTheBase) {
    struct Case {
        const char* name;
        bool base;            // the base elements in a buffer view, else zeros
        int index_type;       // 5121, 5123, 5125
        std::uint32_t moved;  // the index of the one moved vertex
        const char* error;    // none: it loads
    };
    const Case cases[] = {
        {"over the base, byte indices", true, 5121, 2, nullptr},
        {"over the base, short indices", true, 5123, 0, nullptr},
        {"over zeros, int indices", false, 5125, 1, nullptr},
        {"an index past the elements", true, 5123, 3, "sparse index 3 beyond the 3 elements"},
        {"indices that are not unsigned", true, 5126, 1, "sparse indices are not unsigned integers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});  // view 0: the base positions
        std::string index_bytes;
        auto put = [&](std::uint32_t i) {
            std::size_t size = c.index_type == 5121 ? 1 : c.index_type == 5123 ? 2 : 4;
            index_bytes.append(reinterpret_cast<const char*>(&i), size);
        };
        put(c.moved);
        const float moved[] = {5, 6, 7};
        int indices = f.view(index_bytes);
        int values = f.view(std::string(reinterpret_cast<const char*>(moved), sizeof moved));
        f.accessors.push_back(fmt::format(
            R"({{{}"componentType":5126,"type":"VEC3","count":3,"sparse":{{"count":1,"indices":{{"bufferView":{},"componentType":{}}},"values":{{"bufferView":{}}}}}}})",
            c.base ? R"("bufferView":0,)" : "", indices, c.index_type, values));
        std::string json =
            f.json(fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
                               R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])",
                               f.accessors.size() - 1));
        TempDir dir;
        base::log::Capture log;
        Loaded l(dir.write("sparse.gltf", json));
        if (c.error) {
            EXPECT_FALSE(l.world().has<Children>(l.root));
            EXPECT_TRUE(load_failure_logged(log, "sparse.gltf", c.error));
            continue;
        }
        Entity prim = l.only_primitive();
        ASSERT_FALSE(prim.is_placeholder());
        std::vector<glm::vec3> expected = c.base ? std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}
                                                 : std::vector<glm::vec3>(3, glm::vec3(0.0f));
        expected[c.moved] = {5, 6, 7};
        EXPECT_EQ(mesh_of(l, prim).positions, expected);  // one triangle: flat normals keep the order
    }
}

// Without NORMAL every triangle is flat: its own three vertices, its face's normal, and tangents
// made from that normal where a normal map wants them (the file's own tangents go with the
// normals they belonged to).
TEST(Gltf, WithoutNormalsEveryTriangleIsFlat) {
    Fixture f;
    f.texture(f.image(unbase64(kPngBase64)));
    // A tent: two faces meeting at a ridge along Y, the ridge's vertices shared.
    int pos = f.vec3({-1, -1, 0, -1, 1, 0, 0, -1, 1, 0, 1, 1, 1, -1, 0, 1, 1, 0});
    int uv = f.vec2({0, 1, 0, 0, 0.5f, 1, 0.5f, 0, 1, 1, 1, 0});
    int tangents = f.vec4(std::vector<float>(24, 0.0f));
    int idx = f.u16({0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5});
    std::string json = f.json(fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"materials":[{{"normalTexture":{{"index":0}}}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{},"TEXCOORD_0":{},"TANGENT":{}}},"indices":{},"material":0}}]}}])",
        pos, uv, tangents, idx));
    TempDir dir;
    Loaded l(dir.write("tent.gltf", json));
    Entity prim = l.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const Mesh& mesh = mesh_of(l, prim);
    ASSERT_EQ(mesh.positions.size(), 12u) << "no vertex shared between faces";
    ASSERT_EQ(mesh.normals.size(), 12u);
    ASSERT_EQ(mesh.tangents.size(), 12u);
    ASSERT_EQ(mesh.uvs.size(), 12u);
    const glm::vec3 left = glm::normalize(glm::vec3(-1, 0, 1)), right = glm::normalize(glm::vec3(1, 0, 1));
    for (std::size_t v = 0; v < 12; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(mesh.indices[v], v);
        const glm::vec3 face = v < 6 ? left : right;
        EXPECT_NEAR(glm::distance(mesh.normals[v], face), 0.0f, 1e-5f);
        // Along the face, towards growing u (+X), at right angles to its normal.
        EXPECT_NEAR(glm::dot(glm::vec3(mesh.tangents[v]), face), 0.0f, 1e-5f);
        EXPECT_GT(mesh.tangents[v].x, 0.5f);
    }
    EXPECT_EQ(mesh.positions[4], glm::vec3(0, -1, 1));  // the second face's ridge vertex, its own copy
    EXPECT_EQ(mesh.uvs[4], glm::vec2(0.5f, 1));
}

// A model reads only files inside its own folder, links and ".." resolved, and data: URIs; any
// other URI is refused with one line naming it, and the rest of the file loads. The working
// directory is "/" here, so that a lookup beside it would find the secret too.
TEST(Gltf, FilesAreReadOnlyFromTheModelsOwnFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "model" / "textures");
    std::filesystem::create_directories(dir.path / "outside");
    dir.write("outside/secret.png", unbase64(kPngBase64));
    dir.write("model/textures/tex.png", unbase64(kPngBase64));
    dir.write("model/textures/th\u00e9.png", unbase64(kPngBase64));
    // Links where the platform's library makes them (mingw's does not).
    std::error_code no_links;
    std::filesystem::create_symlink("../outside/secret.png", dir.path / "model" / "escape.png", no_links);
    if (!no_links)
        std::filesystem::create_symlink("textures/tex.png", dir.path / "model" / "inner.png", no_links);
    const std::filesystem::path secret = dir.path / "outside" / "secret.png";
    const char* outside = "lies outside the model's folder (only files inside it are read); drawn without it";
    const char* missing = "has no pixels; drawn without it";
    struct Case {
        std::string uri;
        const char* refused;  // the line that says why; none: read
    };
    std::vector<Case> cases = {
        {"../outside/secret.png", outside},
        {secret.generic_string(), outside},
        {"%2E%2E/outside/secret.png", outside},
        // relative, and there only from the working directory
        {secret.relative_path().generic_string(), missing},
        {"textures/tex.png", nullptr},
        {"textures/../textures/tex.png", nullptr},
        {"textures/th\u00e9.png", nullptr},  // UTF-8, as the file's text is
        {"data:image/png;base64," + std::string(kPngBase64), nullptr},
    };
    if (!no_links) cases.insert(cases.end(), {{"escape.png", outside}, {"inner.png", nullptr}});
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(secret.root_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        Fixture f;
        f.images.push_back(fmt::format(R"({{"uri":"{}"}})", c.uri));
        f.texture(0);
        base::log::Capture log;
        Loaded l(dir.write("model/model.gltf",
                           quads_gltf(f, 1, R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}})")));
        auto prims = primitives(l);
        ASSERT_EQ(prims.size(), 1u) << "the model loads";
        EXPECT_EQ(material_of(l, prims[0]).texture.is_valid(), !c.refused);
        EXPECT_EQ(l.world().component<LitMaterial>(prims[0]).texture.is_valid(), !c.refused);
        EXPECT_EQ(lines_with(log, base::log::Level::Warn, "image 0"), c.refused ? 1u : 0u) << "one line";
        if (c.refused) {
            EXPECT_TRUE(log.contains(base::log::Level::Warn, "engine::gltf",
                                     fmt::format("image 0 ('{}') {}", c.uri.substr(0, 64), c.refused)));
        }
    }
    // A buffer outside: there is nothing to draw, and the error says why.
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    dir.write("outside/tri.bin", f.bin);
    std::string json =
        f.json(fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
                           R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])",
                           pos),
               false);
    json.replace(json.find(R"("byteLength":)"), 0, R"("uri":"../outside/tri.bin",)");
    base::log::Capture log;
    Loaded l(dir.write("model/tri.gltf", json));
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(l.world().has<Children>(l.root));
    EXPECT_TRUE(
        load_failure_logged(log, "tri.gltf", "buffer '../outside/tri.bin' lies outside the model's folder"));
}

// Messages that name the real cause: an older glTF, compressed meshes without their data
// uncompressed, and extensions used but not required, which draw without them.
TEST(Gltf, MessagesNameTheRealCause) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    int idx = f.u16({0, 1, 2});
    auto with = [&](const std::string& used, const std::string& primitive) {
        return f.json(fmt::format(
            R"("extensionsUsed":[{}],"scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{}]}}])",
            used, primitive));
    };
    const std::string draco =
        R"("extensions":{"KHR_draco_mesh_compression":{"bufferView":0,"attributes":{"POSITION":0}}})";
    // Accessors as a compressed file has them: counts and types, no data.
    const std::string empty_accessors =
        R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_draco_mesh_compression"],)"
        R"("buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,AAAAAA=="}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":4}],)"
        R"("accessors":[{"componentType":5126,"count":3,"type":"VEC3"},{"componentType":5123,"count":3,"type":"SCALAR"}],)"
        R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0})";
    struct Case {
        const char* name;
        std::string file;
        const char* error;  // none: it loads
        const char* info;   // the one info line, if any
    };
    const Case cases[] = {
        {"gltf1.gltf",
         R"({"asset":{"version":"1.0"},"scene":"s","scenes":{"s":{"nodes":["n"]}},"nodes":{"n":{}}})",
         "the file is glTF 1.0, which this loader does not read (only glTF 2.0)", nullptr},
        {"gltf1_numbered.gltf",
         R"({"asset":{"version":1},"scene":"s","scenes":{"s":{"nodes":["n"]}},"nodes":{"n":{}}})",
         "the file is glTF 1.0, which this loader does not read (only glTF 2.0)", nullptr},
        {"gltf1.glb", std::string("glTF\x01\0\0\0\x40\0\0\0\x20\0\0\0\0\0\0\0", 20) + std::string(44, ' '),
         "the file is binary glTF 1.0, which this loader does not read (only glTF 2.0)", nullptr},
        {"draco_indexed.gltf", empty_accessors + R"(,"indices":1,)" + draco + "}]}]}",
         "compressed with KHR_draco_mesh_compression, which this loader does not read, and the file has no "
         "uncompressed data",
         nullptr},
        {"draco.gltf", empty_accessors + "," + draco + "}]}]}",
         "compressed with KHR_draco_mesh_compression, which this loader does not read, and the file has no "
         "uncompressed data",
         nullptr},
        {"draco_fallback.gltf",
         with(R"("KHR_draco_mesh_compression")",
              fmt::format(R"({{"attributes":{{"POSITION":{}}},"indices":{},{}}})", pos, idx, draco)),
         nullptr,
         "the file uses the extension KHR_draco_mesh_compression, which this loader does not read; drawn "
         "without it"},
        {"transform.gltf",
         with(R"("KHR_texture_transform")", fmt::format(R"({{"attributes":{{"POSITION":{}}}}})", pos)),
         nullptr,
         "the file uses the extension KHR_texture_transform, which this loader does not read; drawn without "
         "it"},
        {"two.gltf",
         with(R"("KHR_texture_transform","KHR_materials_sheen","KHR_mesh_quantization")",
              fmt::format(R"({{"attributes":{{"POSITION":{}}}}})", pos)),
         nullptr,
         "the file uses the extensions KHR_texture_transform, KHR_materials_sheen, which this loader does "
         "not read; drawn without them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        base::log::Capture log;
        Loaded l(dir.write(c.name, c.file));
        if (c.error) {
            EXPECT_FALSE(l.world().has<Children>(l.root));
            EXPECT_TRUE(load_failure_logged(log, c.name, c.error));
        } else {
            EXPECT_FALSE(l.only_primitive().is_placeholder()) << "it loads";
        }
        EXPECT_EQ(lines_with(log, base::log::Level::Info, "the file uses"), c.info ? 1u : 0u);
        if (c.info) {
            EXPECT_TRUE(log.contains(base::log::Level::Info, "engine::gltf", c.info));
        }
    }
}

// The meshes come first, drawn without their textures; each image follows once decoded, under
// the handle its materials already name, with its mipmaps.
TEST(Gltf, MeshesComeBeforeTheirImages) {
    TempDir dir;
    std::string path = dir.write("quad.glb", textured_quad_glb());
    App app;
    app.add_plugins(
        AssetPlugin{AssetSettings{"assets", UnapprovedPathMode::Allow, AssetSettings::Mode::Synchronous}},
        TransformPlugin{}, GltfPlugin{});
    Entity root =
        app.world().spawn(SceneRoot{app.world().resource<AssetServer>().load<Scene>(path)}, Transform{});
    app.update();
    const Children* nodes = app.world().get<Children>(root);
    ASSERT_TRUE(nodes && nodes->size() == 1);
    const Children* prims = app.world().get<Children>(nodes->entities[0]);
    ASSERT_TRUE(prims && prims->size() == 1);
    const Handle<Image> texture = app.world().component<LitMaterial>(prims->entities[0]).texture.image;
    ASSERT_TRUE(texture.is_valid());
    EXPECT_FALSE(app.world().resource<Assets<Image>>().contains(texture)) << "not decoded yet";
    app.update();
    const Image* image = app.world().resource<Assets<Image>>().get(texture);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
    EXPECT_EQ(image->mips_generation, image->generation);

    // In the background the images are decoded on the server's threads, and waiting for the
    // server waits for them too.
    Loaded background(path, AssetSettings::Mode::Background);
    Entity prim = background.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const Image* decoded =
        background.world().resource<Assets<Image>>().get(material_of(background, prim).texture.image);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2u);
}
