#include <engine/default_plugins.hpp>
#include <engine/picking.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {
using namespace engine;

constexpr glm::vec3 kCamera{0.0f, 0.0f, 3.0f};

GlobalTransform camera_transform(glm::vec3 at = kCamera, glm::vec3 target = {0, 0, 0}) {
    return GlobalTransform{Transform::from_translation(at).looking_at(target).compute_matrix()};
}

TEST(Picking, RayThroughTheCursor) {
    PerspectiveProjection proj;
    const glm::vec2 viewport{640, 480};
    auto centre = ray_from_cursor(camera_transform(), proj, {320, 240}, viewport);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(glm::distance(centre->direction, glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
    EXPECT_EQ(centre->origin, kCamera);
    // The top edge of the window is half the vertical field of view up; the right edge uses
    // the window's aspect; screen y points down.
    auto top = ray_from_cursor(camera_transform(), proj, {320, 0}, viewport);
    EXPECT_NEAR(std::atan2(top->direction.y, -top->direction.z), proj.fov / 2.0f, 1e-5f);
    auto right = ray_from_cursor(camera_transform(), proj, {640, 240}, viewport);
    EXPECT_NEAR(right->direction.x / -right->direction.z, std::tan(proj.fov / 2.0f) * 640.0f / 480.0f, 1e-5f);
    // A camera turned to look along +X.
    auto turned = ray_from_cursor(camera_transform({0, 0, 0}, {1, 0, 0}), proj, {320, 240}, viewport);
    EXPECT_NEAR(turned->direction.x, 1.0f, 1e-5f);

    EXPECT_FALSE(ray_from_cursor(camera_transform(), proj, {320, 240}, {0, 0}));
    EXPECT_FALSE(ray_from_cursor(camera_transform(), proj, {-1, 240}, viewport));
    EXPECT_FALSE(ray_from_cursor(camera_transform(), proj, {641, 240}, viewport));
}

TEST(Picking, RayAgainstMeshes) {
    Mesh quad = Mesh::rectangle(2.0f, 1.0f);
    struct Case {
        Ray ray;
        glm::mat4 model;
        std::optional<glm::vec3> hit;
    };
    const glm::mat4 id{1.0f};
    const Case cases[] = {
        {{{0, 0, 3}, {0, 0, -1}}, id, glm::vec3(0, 0, 0)},
        {{{0.9f, 0.4f, 3}, {0, 0, -1}}, id, glm::vec3(0.9f, 0.4f, 0)},
        {{{1.1f, 0, 3}, {0, 0, -1}}, id, std::nullopt},                          // beside it
        {{{0, 0, 3}, {0, 0, 1}}, id, std::nullopt},                              // behind the ray
        {{{0, 0, -3}, {0, 0, 1}}, id, glm::vec3(0, 0, 0)},                       // from the back
        {{{5, 0, 3}, {0, 0, -1}}, glm::translate(id, {5, 0, -1}), glm::vec3(5, 0, -1)},
        {{{0, 0, 3}, {0, 0, -1}}, glm::scale(id, {0.0f, 1.0f, 1.0f}), std::nullopt},  // no area
    };
    for (const Case& c : cases) {
        auto hit = ray_mesh_hit(c.ray, quad, c.model);
        ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.ray.origin.x << "," << c.ray.origin.z;
        if (!hit) continue;
        EXPECT_NEAR(glm::distance(hit->position, *c.hit), 0.0f, 1e-5f);
        EXPECT_LT(glm::dot(hit->normal, c.ray.direction), 0.0f);  // faces the ray
    }
    // The near one of two surfaces; a broken index is no triangle.
    Mesh sphere = Mesh::sphere(1.0f);
    auto hit = ray_mesh_hit({{0, 0, 3}, {0, 0, -1}}, sphere, id);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->position.z, 1.0f, 0.01f);
    Mesh broken = quad;
    for (auto& i : broken.indices) i += 100;
    EXPECT_FALSE(ray_mesh_hit({{0, 0, 3}, {0, 0, -1}}, broken, id));
}

struct Seen {
    std::vector<std::string> events;
    std::optional<glm::vec3> click_at;
};

struct Scene {
    std::shared_ptr<HeadlessWindowShell> shell = std::make_shared<HeadlessWindowShell>();
    App app;
    Entity near_screen, far_screen;

    Scene() {
        Window window;
        window.resolution.set_physical(640, 480);
        app.add_plugins(DefaultPlugins{LogPlugin{}, WindowPlugin{window, ExitCondition::DontExit, true, shell},
                                       RenderPlugin{}},
                        PickingPlugin{});
        World& w = app.world();
        w.init_resource<Seen>();
        auto& meshes = w.init_resource<Assets<Mesh>>();
        Handle<Mesh> quad = meshes.add(Mesh::rectangle(1.6f, 0.9f));
        w.spawn(Camera{}, Camera3d{}, PerspectiveProjection{}, Transform::from_translation(kCamera).looking_at({0, 0, 0}));
        far_screen = w.spawn(Mesh3d{quad}, Transform::from_xyz(0.0f, 0.0f, -2.0f));
        near_screen = w.spawn(Mesh3d{quad}, Transform::from_xyz(0.5f, 0.0f, 0.0f));
        for (Entity e : {near_screen, far_screen}) {
            std::string name = e == near_screen ? "near" : "far";
            w.observe(e, [name](On<PointerPress> p, ResMut<Seen> seen) {
                seen->events.push_back("press " + name + (p.target() == p->entity ? "" : " (wrong target)"));
            });
            w.observe(e, [name](On<PointerRelease>, ResMut<Seen> seen) { seen->events.push_back("release " + name); });
            w.observe(e, [name](On<PointerClick> c, ResMut<Seen> seen) {
                seen->events.push_back("click " + name);
                seen->click_at = c->hit.position;
            });
        }
        app.update();  // the window opens
    }
    void cursor(glm::dvec2 p) { shell->push(shell_event::CursorMovedTo{shell->last_window(), p}); }
    void button(bool pressed) {
        pressed ? shell->press_button({base::MouseKey::Kind::Left, 0}, shell->last_window())
                : shell->release_button({base::MouseKey::Kind::Left, 0}, shell->last_window());
    }
    Seen& seen() {
        Seen* seen = app.world().get_resource<Seen>();
        if (!seen) std::abort();
        return *seen;
    }
};

TEST(Picking, ClickAtAScreensCentreReportsTheMeshCentre) {
    Scene s;
    // Where the near screen's centre (0.5, 0, 0) lands in the window.
    glm::vec4 clip = PerspectiveProjection{0.785398163f, 640.0f / 480.0f, 0.1f, 1000.0f}.matrix() *
                     glm::inverse(Transform::from_translation(kCamera).looking_at({0, 0, 0}).compute_matrix()) *
                     glm::vec4(0.5f, 0.0f, 0.0f, 1.0f);
    glm::dvec2 centre{(clip.x / clip.w + 1.0f) * 320.0f, (1.0f - clip.y / clip.w) * 240.0f};
    s.cursor(centre);
    s.button(true);
    s.app.update();
    s.button(false);
    s.app.update();
    Seen& seen = s.seen();
    EXPECT_EQ(seen.events, (std::vector<std::string>{"press near", "release near", "click near"}));
    glm::vec3 at = seen.click_at.value_or(glm::vec3(100.0f));
    EXPECT_NEAR(glm::distance(at, glm::vec3(0.5f, 0.0f, 0.0f)), 0.0f, 1e-3f);
}

TEST(Picking, PressAndReleaseOnDifferentMeshesIsNoClick) {
    Scene s;
    s.cursor({340, 240});  // over both: the near one is hit
    s.button(true);
    s.app.update();
    s.cursor({240, 240});  // only the far one
    s.app.update();
    s.button(false);
    s.app.update();
    s.cursor({5, 5});  // nothing there
    s.button(true);
    s.button(false);
    s.app.update();
    EXPECT_EQ(s.seen().events, (std::vector<std::string>{"press near", "release far"}));
}

}  // namespace
