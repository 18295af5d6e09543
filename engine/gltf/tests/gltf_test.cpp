#include "engine/default_plugins.hpp"
#include "engine/gltf.hpp"
#include "engine/picking.hpp"

#include "engine/testing/gltf_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <fstream>

using namespace engine;

namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/engine-gltf-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

// A 2×1 RGBA PNG: opaque red, then half-transparent blue.
const char* kPngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";

using test::Fixture;
using test::unbase64;

std::string triangle_gltf() {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    int idx = f.u16({0, 1, 2});
    return f.json(fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"name":"tri","mesh":0}}],)"
                              R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}},"indices":{}}}]}}])",
                              pos, idx));
}

// The asset server's error line for `file`, with `reason` in it.
bool load_failure_logged(const base::log::Capture& log, const std::string& file, const std::string& reason) {
    for (const auto& r : log.records())
        if (r.level == base::log::Level::Error && r.target == "engine::asset" && r.message.find(file) != std::string::npos &&
            r.message.find(reason) != std::string::npos)
            return true;
    return false;
}

struct Loaded {
    App app;
    Entity root;
    explicit Loaded(const std::string& path, AssetSettings::Mode mode = AssetSettings::Mode::Synchronous) {
        app.add_plugins(AssetPlugin{AssetSettings{"assets", UnapprovedPathMode::Allow, mode}}, TransformPlugin{}, GltfPlugin{});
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
        const auto& mat = l.world().resource<Assets<StandardMaterial>>().at(l.world().component<MeshMaterial3d>(prim).material);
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
    const auto& mat = l.world().resource<Assets<StandardMaterial>>().at(l.world().component<MeshMaterial3d>(prim).material);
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
    Entity second = l.world().spawn(SceneRoot{l.world().resource<AssetServer>().load<Scene>(path)}, Transform{});
    l.app.run_frames(1);
    EXPECT_EQ(l.children(second).size(), 1u);
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().len(), meshes);
}

TEST(Gltf, BadFilesLeaveTheRootEmptyAndLog) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    int idx = f.u16({0, 1, 7});
    auto mesh_with = [&](const std::string& prim) {
        return f.json(R"("scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[)" + prim + "]}]");
    };
    struct Case {
        const char* name;
        std::string file;
        std::string label;
        const char* error;
    };
    std::vector<Case> cases{
        {"garbage.gltf", "not json at all", "Scene0", ""},
        {"garbage.glb", "glTF\x02\0\0\0 short", "Scene0", ""},
        {"index.gltf", mesh_with(fmt::format(R"({{"attributes":{{"POSITION":{}}},"indices":{}}})", pos, idx)), "Scene0",
         "index 7 beyond the 3 vertices"},
        {"accessor.gltf", mesh_with(R"({"attributes":{"POSITION":9}})"), "Scene0", "POSITION: accessor 9 does not exist"},
        {"child.gltf", f.json(R"("scenes":[{"nodes":[0]}],"nodes":[{"children":[4]}])"), "Scene0",
         "node 0 has a child 4 that does not exist"},
        {"label.gltf", triangle_gltf(), "Scene1", "the file has 1 scenes, not a scene 1"},
        {"mesh.gltf", triangle_gltf(), "Mesh0", "no part labelled 'Mesh0'"},
    };
    // A view past its buffer's end.
    Fixture g;
    int p2 = g.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    g.views[0] = R"({"buffer":0,"byteOffset":0,"byteLength":400})";
    cases.push_back({"view.gltf",
                     g.json(fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])", p2)),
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
    std::string json = R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0,1]}],"nodes":[{"children":[1]},{"children":[0]}]})";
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
    Entity root = app.world().spawn(SceneRoot{app.world().resource<AssetServer>().load<Scene>(path + "#Scene0")}, Transform{});
    app.world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{}, Transform::from_xyz(0.25f, 0.25f, 3.0f));
    app.run_frames(2);
    const Children* nodes = app.world().get<Children>(root);
    ASSERT_TRUE(nodes && nodes->size() == 1);
    const Children* prims = app.world().get<Children>(nodes->entities[0]);
    ASSERT_TRUE(prims && prims->size() == 1);

    std::vector<glm::vec3> clicked;
    app.world().observe(prims->entities[0], [&](On<Pointer<Click>> click) { clicked.push_back(click->hit.position); });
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
        auto data = read_gltf_bytes(std::vector<unsigned char>(bytes.begin(), bytes.end()), "/nonexistent", true);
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
    std::string json = f.json(fmt::format(
        R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"images":[{{"uri":"tex.png"}}],"textures":[{{"source":0}}],)"
        R"("materials":[{{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":0}}}}}}],)"
        R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}},"material":0}}]}}])",
        pos), false);
    json.replace(json.find(R"("byteLength":)"), 0, R"("uri":"tri.bin",)");
    Loaded l(dir.write("tri.gltf", json));
    Entity prim = l.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const auto& mat = l.world().resource<Assets<StandardMaterial>>().at(l.world().component<MeshMaterial3d>(prim).material);
    EXPECT_EQ(l.world().resource<Assets<Image>>().at(mat.texture.image).rgba[2], 0u);
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh).indices.size(), 3u);

    // A missing image: the scene still comes, untextured, and the reason is logged.
    std::filesystem::remove(dir.path / "tex.png");
    base::log::Capture log;
    Loaded untextured(dir.write("untextured.gltf", json));
    prim = untextured.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const auto& plain = untextured.world().resource<Assets<StandardMaterial>>().at(untextured.world().component<MeshMaterial3d>(prim).material);
    EXPECT_FALSE(plain.texture.is_valid());
    EXPECT_FALSE(untextured.world().component<LitMaterial>(prim).texture.is_valid());
    EXPECT_TRUE(log.contains(base::log::Level::Warn, "engine::gltf", "image 0 ('tex.png') has no pixels; drawn without it"));
}

namespace {

// A quad per material; `materials` and `extra` (more top-level members) as JSON.
std::string quads_gltf(Fixture& f, std::size_t count, const std::string& materials, const std::string& attributes = "",
                       const std::string& extra = "") {
    int pos = f.vec3({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
    int uv = f.vec2({0, 1, 1, 1, 1, 0, 0, 0});
    int idx = f.u16({0, 1, 2, 0, 2, 3});
    std::vector<std::string> prims;
    for (std::size_t m = 0; m < count; ++m)
        prims.push_back(fmt::format(R"({{"attributes":{{"POSITION":{},"TEXCOORD_0":{}{}}},"indices":{},"material":{}}})", pos, uv,
                                    attributes, idx, m));
    return f.json(fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{}]}}],"materials":[{}]{})",
                              Fixture::join(prims), materials, extra));
}

std::vector<Entity> primitives(Loaded& l) {
    auto nodes = l.children(l.root);
    return nodes.size() == 1 ? l.children(nodes[0]) : std::vector<Entity>{};
}

const LitMaterial& material_of(Loaded& l, Entity prim) {
    return l.world().resource<Assets<StandardMaterial>>().at(l.world().component<MeshMaterial3d>(prim).material);
}

}  // namespace

// A texture nobody here decodes (a KTX2 file, say) costs its materials their texture, with one
// line naming it; the other materials keep theirs and the model loads.
TEST(Gltf, AnUndecodableImageLeavesItsMaterialsUntexturedAndTheRestLoads) {
    struct Case {
        const char* name;
        bool external;
        const char* logged;
    };
    for (const Case& c : {Case{"a .ktx2 file beside the model", true, "image 0 ('tex.ktx2') cannot be decoded; drawn without it"},
                          Case{"bytes in the buffer", false, "image 0 ('image/ktx2') cannot be decoded; drawn without it"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Fixture f;
        dir.write("tex.ktx2", "\xABKTX 20\xBB\r\n\x1A\n and then nothing stb knows");
        if (c.external) {
            f.images.push_back(R"({"uri":"tex.ktx2","mimeType":"image/ktx2"})");
        } else {
            f.image("\xABKTX 20\xBB\r\n\x1A\n and then nothing stb knows", "image/ktx2");
        }
        f.image(unbase64(kPngBase64));
        f.texture(0);
        f.texture(1);
        std::string json = quads_gltf(f, 2,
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

TEST(Gltf, FilesRequiringAnExtensionTheLoaderLacksAreRefusedByName) {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    auto file = [&](const std::string& required, const std::string& extra = "") {
        return f.json(fmt::format(R"("extensionsUsed":[{0}],"extensionsRequired":[{0}],"scenes":[{{"nodes":[0]}}],)"
                                  R"("nodes":[{{"mesh":0}}],"meshes":[{{"primitives":[{{"attributes":{{"POSITION":{1}}}}}]}}]{2})",
                                  required, pos, extra));
    };
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    };
    const Case cases[] = {
        {"draco.gltf", file(R"("KHR_draco_mesh_compression")"), "requires the extension KHR_draco_mesh_compression,"},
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
         file(R"("KHR_texture_basisu")", R"(,"images":[{"uri":"absent.ktx2"}],"textures":[{"extensions":{"KHR_texture_basisu":{"source":0}}}])"),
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
    int quantized = q.accessor(std::vector<std::uint16_t>{0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0}, 5123, "VEC3", 3);
    std::string json = q.json(fmt::format(R"("extensionsUsed":["KHR_mesh_quantization"],"extensionsRequired":["KHR_mesh_quantization"],)"
                                          R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
                                          R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}}}}]}}])",
                                          quantized));
    TempDir dir;
    Loaded l(dir.write("quantized.gltf", json));
    Entity prim = l.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh).positions[1], glm::vec3(2, 0, 0));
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
        {R"("wrapS":33071,"wrapT":33648)", {W::ClampToEdge, W::MirroredRepeat, F::Linear, F::Linear, F::Linear}},
        {R"("magFilter":9728,"minFilter":9728)", {W::Repeat, W::Repeat, F::Nearest, F::Nearest, std::nullopt}},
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
        materials.push_back(fmt::format(R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{}}}}}}})", f.texture(img, c.sampler)));
    // The last material also names a second UV set and a normal map, which wants tangents.
    materials.back() = fmt::format(R"({{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":{},"texCoord":1}}}},)"
                                   R"("normalTexture":{{"index":{}}},"occlusionTexture":{{"index":{},"strength":0.5}}}})",
                                   f.texture(img, cases[std::size(cases) - 1].sampler), f.texture(img), f.texture(img));
    int uv1 = f.vec2({1, 1, 0, 1, 0, 0, 1, 0});
    int colors = f.accessor(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0}, 5121, "VEC4",
                            4, R"(,"normalized":true)");
    TempDir dir;
    Loaded l(dir.write("samplers.gltf", quads_gltf(f, std::size(cases), Fixture::join(materials),
                                                   fmt::format(R"(,"TEXCOORD_1":{},"COLOR_0":{})", uv1, colors))));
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
