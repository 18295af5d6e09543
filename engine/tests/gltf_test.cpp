#include <engine/default_plugins.hpp>
#include <engine/gltf.hpp>
#include <engine/picking.hpp>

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

std::string base64(const std::string& in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(in[k])); };
        unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += table[(v >> s) & 63];
    }
    if (i < in.size()) {
        unsigned v = static_cast<unsigned>(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned>(static_cast<unsigned char>(in[i + 1])) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A 2×1 RGBA PNG: opaque red, then half-transparent blue.
const char* kPngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";

std::string unbase64(const std::string& in) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : in) {
        const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* p = std::strchr(table, c);
        if (c == '=' || !p) break;
        v = (v << 6) | static_cast<unsigned>(p - table);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xff);
        }
    }
    return out;
}

// Builds one buffer with its views and accessors; meshes, nodes and the rest come as JSON.
struct Fixture {
    std::string bin;
    std::vector<std::string> views, accessors;

    int view(const std::string& bytes) {
        while (bin.size() % 4) bin += '\0';
        views.push_back(fmt::format(R"({{"buffer":0,"byteOffset":{},"byteLength":{}}})", bin.size(), bytes.size()));
        bin += bytes;
        return static_cast<int>(views.size() - 1);
    }
    template <class T>
    int accessor(const std::vector<T>& values, int component_type, const char* type, std::size_t count) {
        std::string bytes(values.size() * sizeof(T), '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        int v = view(bytes);
        accessors.push_back(fmt::format(R"({{"bufferView":{},"componentType":{},"type":"{}","count":{}}})", v, component_type, type, count));
        return static_cast<int>(accessors.size() - 1);
    }
    int vec3(const std::vector<float>& v) { return accessor(v, 5126, "VEC3", v.size() / 3); }
    int vec2(const std::vector<float>& v) { return accessor(v, 5126, "VEC2", v.size() / 2); }
    int u16(const std::vector<std::uint16_t>& v) { return accessor(v, 5123, "SCALAR", v.size()); }

    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
        return out;
    }
    // `rest`: the other top-level members (scenes, nodes, meshes, …), without braces.
    std::string json(const std::string& rest, bool embed_buffer = true) const {
        std::string buffer = embed_buffer
                                 ? fmt::format(R"({{"byteLength":{},"uri":"data:application/octet-stream;base64,{}"}})",
                                               bin.size(), base64(bin))
                                 : fmt::format(R"({{"byteLength":{}}})", bin.size());
        return fmt::format(R"({{"asset":{{"version":"2.0"}},"buffers":[{}],"bufferViews":[{}],"accessors":[{}],{}}})", buffer,
                           join(views), join(accessors), rest);
    }
    std::string glb(const std::string& rest) const {
        std::string j = json(rest, false);
        while (j.size() % 4) j += ' ';
        std::string b = bin;
        while (b.size() % 4) b += '\0';
        auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
        std::string out = "glTF" + u32(2) + u32(static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + b.size()));
        out += u32(static_cast<std::uint32_t>(j.size())) + "JSON" + j;
        out += u32(static_cast<std::uint32_t>(b.size())) + std::string("BIN\0", 4) + b;
        return out;
    }
};

std::string triangle_gltf() {
    Fixture f;
    int pos = f.vec3({0, 0, 0, 1, 0, 0, 0, 1, 0});
    int idx = f.u16({0, 1, 2});
    return f.json(fmt::format(R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"name":"tri","mesh":0}}],)"
                              R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{}}},"indices":{}}}]}}])",
                              pos, idx));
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
        EXPECT_FALSE(mat.base_color_texture.is_valid());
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
    const Image& image = l.world().resource<Assets<Image>>().at(mat.base_color_texture);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));
    // What the renderer draws today.
    const LitMaterial& lit = l.world().component<LitMaterial>(prim);
    EXPECT_EQ(lit.texture, mat.base_color_texture);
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
        bool logged = false;
        for (const auto& r : log.records())
            if (r.level == base::log::Level::Error && r.target == "engine::asset" && r.message.find(c.name) != std::string::npos &&
                r.message.find(c.error) != std::string::npos)
                logged = true;
        EXPECT_TRUE(logged);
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
    EXPECT_EQ(l.world().resource<Assets<Image>>().at(mat.base_color_texture).rgba[2], 0u);
    EXPECT_EQ(l.world().resource<Assets<Mesh>>().at(l.world().component<Mesh3d>(prim).mesh).indices.size(), 3u);

    // A missing image: the scene still comes, untextured, and the reason is logged.
    std::filesystem::remove(dir.path / "tex.png");
    base::log::Capture log;
    Loaded untextured(dir.write("untextured.gltf", json));
    prim = untextured.only_primitive();
    ASSERT_FALSE(prim.is_placeholder());
    const auto& plain = untextured.world().resource<Assets<StandardMaterial>>().at(untextured.world().component<MeshMaterial3d>(prim).material);
    EXPECT_FALSE(plain.base_color_texture.is_valid());
    EXPECT_FALSE(untextured.world().component<LitMaterial>(prim).texture.is_valid());
    EXPECT_TRUE(log.contains(base::log::Level::Warn, "engine::gltf", "image 0 ('tex.png') has no pixels; drawn without it"));
}
