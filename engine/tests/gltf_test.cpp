#include <engine/default_plugins.hpp>
#include <engine/gltf.hpp>
#include <engine/mesh.hpp>

#include <testsupport/temp_env.hpp>

#include "gltf_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {
using namespace engine;
using engine::test::square_gltf;

template <class T>
T& must(T* p) {
    if (!p) std::abort();
    return *p;
}

struct Fixture {
    testsupport::TempEnv env;
    App app;
    Fixture() {
        DefaultPlugins plugins;
        plugins.window.primary_window = std::nullopt;
        plugins.assets.settings.unapproved_path_mode = UnapprovedPathMode::Allow;
        app.add_plugins(plugins, GltfPlugin{});
    }
    std::string write(const std::string& name, const std::string& text) {
        auto path = env.root() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    Entity root_for(const std::string& path) {
        auto& server = must(app.world().get_resource<AssetServer>());
        return app.world().spawn(SceneRoot{server.load<Scene>(path)}, Transform{});
    }
    std::vector<Entity> children(Entity e) {
        const Children* c = app.world().get<Children>(e);
        return c ? std::vector<Entity>(c->begin(), c->end()) : std::vector<Entity>{};
    }
};

TEST(Gltf, FirstSceneInstantiatedUnderItsRoot) {
    Fixture f;
    Entity root = f.root_for(f.write("square.gltf", square_gltf()) + "#Scene0");
    f.app.update();
    f.app.update();
    World& w = f.app.world();
    auto kids = f.children(root);
    ASSERT_EQ(kids.size(), 1u);
    Entity floor = kids[0];
    ASSERT_NE(w.get<Name>(floor), nullptr);
    EXPECT_EQ(must(w.get<Name>(floor)).name, "Floor");
    const Transform& t = must(w.get<Transform>(floor));
    EXPECT_EQ(t.translation, glm::vec3(1, 2, 3));
    EXPECT_NEAR(t.rotation.y, 0.7071068f, 1e-6f);  // read as x, y, z, w
    EXPECT_NEAR(t.rotation.w, 0.7071068f, 1e-6f);

    // The primitive: a mesh with a lit material, and the child node after it.
    std::vector<Entity> parts = f.children(floor);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_NE(w.get<Mesh3d>(parts[0]), nullptr);
    const Mesh& mesh = must(w.get_resource<Assets<Mesh>>()).at(must(w.get<Mesh3d>(parts[0])).mesh);
    EXPECT_EQ(mesh.positions.size(), 4u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(mesh.normals.size(), 4u);
    EXPECT_NEAR(mesh.normals[0].z, 1.0f, 1e-6f);  // made from the faces
    ASSERT_NE(w.get<LitMaterial>(parts[0]), nullptr);
    EXPECT_EQ(must(w.get<LitMaterial>(parts[0])).base_color, glm::vec4(0.2f, 0.8f, 0.2f, 1.0f));
    ASSERT_NE(w.get<Name>(parts[1]), nullptr);
    EXPECT_EQ(must(w.get<Name>(parts[1])).name, "Lamp");
    // World placement: the lamp is 1 up from the floor.
    ASSERT_NE(w.get<GlobalTransform>(parts[1]), nullptr);
    EXPECT_NEAR(glm::distance(must(w.get<GlobalTransform>(parts[1])).translation(), glm::vec3(1, 3, 3)), 0.0f, 1e-5f);
}

TEST(Gltf, FilesThatFailLeaveTheRootEmpty) {
    Fixture f;
    const std::string cases[] = {
        (f.env.root() / "missing.glb").string(),
        f.write("garbage.gltf", "{ not json"),
        f.write("past_the_buffer.gltf", square_gltf("400")),
        f.write("square.gltf", square_gltf()) + "#Scene7",
        f.write("square2.gltf", square_gltf()) + "#Floor",
    };
    std::vector<Entity> roots;
    for (const std::string& c : cases) roots.push_back(f.root_for(c));
    for (int i = 0; i < 3; ++i) f.app.update();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_TRUE(f.children(roots[i]).empty()) << cases[i];
        EXPECT_TRUE(f.app.world().is_alive(roots[i]));
    }
}

}  // namespace
