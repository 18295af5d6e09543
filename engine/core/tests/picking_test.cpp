#include "engine/picking.hpp"
#include "engine/ui.hpp"
#include "engine/window.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

using namespace engine;
using namespace std::chrono_literals;

namespace {

constexpr float kEps = 1e-4f;

void expect_near(glm::vec3 a, glm::vec3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

GlobalTransform global(const Transform& t) {
    return GlobalTransform{t.compute_matrix()};
}

// Where a world point shows in a viewport (pixels from the top-left corner).
glm::vec2 project(const PerspectiveProjection& p, const GlobalTransform& cam, glm::vec2 size,
                  glm::vec3 world) {
    glm::vec4 clip = p.matrix() * glm::inverse(cam.matrix) * glm::vec4(world, 1.0f);
    glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x + 1.0f) * 0.5f * size.x, (1.0f - ndc.y) * 0.5f * size.y};
}

struct Scene3d {
    App app;
    Entity window, camera;
    Handle<Mesh> quad;
    Scene3d() {
        app.insert_resource(ManualClock{10ms, {}}).add_plugins(TransformPlugin{}, MeshPickingPlugin{});
        Window w;
        w.resolution.set_physical(800, 600);
        window = app.world().spawn(w, PrimaryWindow{});
        // The projection keeps its first aspect ratio here (no camera plugin): the window's counts.
        camera = app.world().spawn(Camera{}, Camera3d{}, PerspectiveProjection{},
                                   Transform::from_xyz(0, 0, 5).looking_at({0, 0, 0}));
        quad = app.world().resource<Assets<Mesh>>().add(Mesh::rectangle(2.0f, 1.0f));
        app.run_frames(1);  // global transforms
    }
    Entity spawn_quad(Transform t) { return app.world().spawn(Mesh3d{quad}, t); }
    void cursor(std::optional<glm::dvec2> at) { app.world().component<Window>(window).cursor_position = at; }
    void button(ButtonState state, std::optional<Duration> at = std::nullopt) {
        app.world().write_message(MouseButtonInput{base::MouseKey{}, state, window, at});
    }
};

struct Recorded {
    std::vector<std::string> events;
    std::vector<HitData> hits;
    std::vector<Duration> durations;
    void watch(World& world, Entity e, const std::string& name) {
        world.observe(e, [this, name](On<Pointer<Press>> p) {
            events.push_back(name + " press");
            hits.push_back(p->hit);
        });
        world.observe(e, [this, name](On<Pointer<Release>>) { events.push_back(name + " release"); });
        world.observe(e, [this, name](On<Pointer<Click>> c) {
            events.push_back(name + " click");
            durations.push_back(c->event.duration);
        });
    }
};

}  // namespace

TEST(Picking, ClickAtTheScreenCentreHitsTheMeshCentre) {
    Scene3d s;
    Entity quad = s.spawn_quad(Transform{});
    Recorded r;
    r.watch(s.app.world(), quad, "quad");
    s.app.run_frames(1);
    s.cursor(glm::dvec2{400, 300});
    s.button(ButtonState::Pressed);
    s.app.run_frames(3);  // held 30 ms
    s.button(ButtonState::Released);
    s.app.run_frames(1);

    EXPECT_EQ(r.events, (std::vector<std::string>{"quad press", "quad release", "quad click"}));
    ASSERT_EQ(r.hits.size(), 1u);
    expect_near(r.hits[0].position, {0, 0, 0});
    expect_near(r.hits[0].normal, {0, 0, 1});
    EXPECT_NEAR(r.hits[0].depth, 5.0f - 0.1f, kEps) << "from the near plane";
    EXPECT_EQ(r.hits[0].camera, s.camera);
    ASSERT_EQ(r.durations.size(), 1u);
    EXPECT_EQ(r.durations[0], 30ms);
    EXPECT_EQ(s.app.world().component<Aabb>(quad).half_extents, glm::vec3(1.0f, 0.5f, 0.0f));
}

// In slow frames a quick click's press and release reach the app frames apart: where the window
// system gives the events' own times, the click lasts what they say, not what the frames took.
TEST(Picking, AClickLastsFromItsPressToItsReleaseAsTheirOwnTimesSay) {
    Scene3d s;
    Entity quad = s.spawn_quad(Transform{});
    Recorded r;
    r.watch(s.app.world(), quad, "quad");
    s.app.run_frames(1);
    s.cursor(glm::dvec2{400, 300});
    s.button(ButtonState::Pressed, 5000ms);
    s.app.run_frames(30);  // 300 ms of frames
    s.button(ButtonState::Released, 5040ms);
    s.app.run_frames(1);
    ASSERT_EQ(r.durations.size(), 1u);
    EXPECT_EQ(r.durations[0], 40ms);
}

TEST(Picking, RayHitsWhereThePointShowsOnTransformedMeshes) {
    // The cursor is put where a point of the mesh shows; the ray must come back to that point.
    PerspectiveProjection projection;
    projection.aspect_ratio = 16.0f / 9.0f;
    glm::vec2 size{1920, 1080};
    GlobalTransform cam = global(Transform::from_xyz(1, 2, 6).looking_at({0.5f, 0, 0}));
    Mesh quad = Mesh::rectangle(2.0f, 1.0f);
    struct Case {
        const char* name;
        Transform transform;
        glm::vec2 local;  // point on the quad, its own x and y
        glm::vec3 normal;
    };
    Transform turned = Transform::from_xyz(0.5f, 0.2f, -1.0f);
    turned.rotation = glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0));
    turned.scale = {3.0f, 0.5f, 1.0f};
    Transform tilted = Transform::from_xyz(-0.5f, 0, 0);
    tilted.rotation = glm::angleAxis(glm::radians(-60.0f), glm::vec3(1, 0, 0));
    tilted.scale = glm::vec3(2.0f);
    Transform flattened = Transform::from_scale({2.0f, 1.0f, 0.0f});  // cannot be inverted
    Transform mirrored = Transform::from_scale({-1.0f, 1.0f, 1.0f});
    std::vector<Case> cases{
        {"plain", Transform{}, {0, 0}, {0, 0, 1}},
        {"flattened", flattened, {0.5f, 0.25f}, {0, 0, 1}},
        {"mirrored", mirrored, {0.5f, 0.25f}, {0, 0, 1}},
        {"turned and stretched",
         turned,
         {0.8f, -0.4f},
         glm::angleAxis(glm::radians(40.0f), glm::vec3(0, 1, 0)) * glm::vec3(0, 0, 1)},
        {"tilted and scaled",
         tilted,
         {-0.9f, 0.3f},
         glm::angleAxis(glm::radians(-60.0f), glm::vec3(1, 0, 0)) * glm::vec3(0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalTransform g = global(c.transform);
        glm::vec3 target = g.transform_point({c.local, 0.0f});
        auto ray = viewport_to_world(projection, cam, size, project(projection, cam, size, target));
        ASSERT_TRUE(ray);
        auto hit = ray_mesh(*ray, quad, g);
        ASSERT_TRUE(hit);
        expect_near(hit->position, target, 1e-3f);
        expect_near(hit->normal, c.normal);
        EXPECT_NEAR(hit->distance, glm::length(target - ray->origin), 1e-3f);
        // Just off the edge of the quad is a miss.
        glm::vec3 outside = g.transform_point({1.05f, c.local.y, 0.0f});
        auto miss = viewport_to_world(projection, cam, size, project(projection, cam, size, outside));
        ASSERT_TRUE(miss);
        EXPECT_FALSE(ray_mesh(*miss, quad, g));
        // The same through the world's search, whose box test must not drop the hit.
        World world;
        Handle<Mesh> h = world.init_resource<Assets<Mesh>>().add(quad);
        world.spawn(Mesh3d{h}, g, *compute_aabb(quad));
        EXPECT_EQ(cast_ray(world, *ray).size(), 1u);
        EXPECT_TRUE(cast_ray(world, *miss).empty());
    }
    EXPECT_FALSE(viewport_to_world(projection, cam, {0, 0}, {0, 0})) << "no viewport, no ray";
}

TEST(Picking, NearestOfOverlappingMeshesAndPassThrough) {
    Scene3d s;
    Entity back = s.spawn_quad(Transform{});
    Entity front = s.spawn_quad(Transform::from_xyz(0, 0, 1));
    s.app.run_frames(1);
    auto ray = viewport_to_world(PerspectiveProjection{0.785398163f, 800.0f / 600.0f},
                                 s.app.world().component<GlobalTransform>(s.camera), {800, 600}, {400, 300});
    ASSERT_TRUE(ray);
    auto hits = cast_ray(s.app.world(), *ray);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].entity, front);
    EXPECT_EQ(hits[1].entity, back);
    EXPECT_LT(hits[0].hit.distance, hits[1].hit.distance);

    s.app.world().insert(front, Pickable{false});
    hits = cast_ray(s.app.world(), *ray);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].entity, back);
}

TEST(Picking, ClicksNeedPressAndReleaseOnTheSameEntity) {
    Scene3d s;
    Entity left = s.spawn_quad(Transform::from_xyz(-1.5f, 0, 0));
    Entity right = s.spawn_quad(Transform::from_xyz(1.5f, 0, 0));
    Recorded r;
    r.watch(s.app.world(), left, "left");
    r.watch(s.app.world(), right, "right");
    s.app.run_frames(1);
    auto& world = s.app.world();
    PerspectiveProjection p{0.785398163f, 800.0f / 600.0f};
    glm::vec2 at_left = project(p, world.component<GlobalTransform>(s.camera), {800, 600}, {-1.5f, 0, 0});
    glm::vec2 at_right = project(p, world.component<GlobalTransform>(s.camera), {800, 600}, {1.5f, 0, 0});
    auto step = [&](std::optional<glm::vec2> at, ButtonState state) {
        s.cursor(at ? std::optional<glm::dvec2>(glm::dvec2(*at)) : std::nullopt);
        s.button(state);
        s.app.run_frames(1);
    };
    step(at_left, ButtonState::Pressed);
    step(at_right, ButtonState::Released);        // dragged across: no click
    step(glm::vec2{5, 5}, ButtonState::Pressed);  // empty corner: nothing
    step(at_left, ButtonState::Released);         // released on a mesh pressed elsewhere: no click
    step(std::nullopt, ButtonState::Pressed);     // cursor outside the window: nothing
    step(at_right, ButtonState::Released);
    step(at_right, ButtonState::Pressed);
    step(at_right, ButtonState::Released);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"left press", "right release", "left release", "right release",
                                        "right press", "right release", "right click"}));
}

// While the in-scene UI takes the pointer, the scene gets no press, and a press the UI took keeps
// its release (and so any click) from the scene, wherever the pointer is let go.
TEST(Picking, NothingReachesTheSceneWhileTheUiTakesThePointer) {
    Scene3d s;
    Entity quad = s.spawn_quad(Transform{});
    Recorded r;
    r.watch(s.app.world(), quad, "quad");
    auto& wants = s.app.world().init_resource<UiPassWants>();
    s.app.run_frames(1);
    s.cursor(glm::dvec2(400, 300));  // the quad is under the pointer throughout
    struct Step {
        const char* what;
        UiPassWants ui;
        ButtonState state;
    };
    UiPassWants over, wants_mouse, active, popup, none;
    over.hovering_any_window = true;
    wants_mouse.wants_mouse = true;
    active.item_active = true;
    popup.popup_open = true;
    UiPassWants keyboard;
    keyboard.wants_keyboard = true;
    const Step steps[] = {
        {"press over the menu", over, ButtonState::Pressed},
        {"release off the menu", none, ButtonState::Released},
        {"press while a widget is held", active, ButtonState::Pressed},
        {"release while it is", active, ButtonState::Released},
        {"press with a popup open", popup, ButtonState::Pressed},
        {"release", none, ButtonState::Released},
        {"press on the scene", none, ButtonState::Pressed},
        {"release over the menu", wants_mouse, ButtonState::Released},
        {"press with only the keyboard taken", keyboard, ButtonState::Pressed},
        {"release", keyboard, ButtonState::Released},
    };
    for (const Step& step : steps) {
        wants = step.ui;
        s.button(step.state);
        s.app.run_frames(1);
    }
    EXPECT_EQ(r.events, (std::vector<std::string>{"quad press", "quad press", "quad release", "quad click"}));
}

TEST(Picking, RayTriangleEdgeCases) {
    Ray3d ray{{0, 0, 1}, {0, 0, -1}};
    glm::vec3 a{-1, -1, 0}, b{1, -1, 0}, c{0, 1, 0};
    EXPECT_NEAR(ray_triangle(ray, a, b, c).value_or(-1), 1.0f, kEps);
    EXPECT_NEAR(ray_triangle(ray, a, c, b).value_or(-1), 1.0f, kEps) << "back faces count";
    EXPECT_FALSE(ray_triangle(Ray3d{{0, 0, -1}, {0, 0, -1}}, a, b, c)) << "behind the origin";
    EXPECT_FALSE(ray_triangle(Ray3d{{0, 0, 1}, {1, 0, 0}}, a, b, c)) << "parallel";
    EXPECT_FALSE(ray_triangle(ray, a, a, c)) << "degenerate";
    Mesh broken;
    broken.positions = {a, b, c};
    broken.indices = {0, 1, 9};
    EXPECT_FALSE(ray_mesh(ray, broken, GlobalTransform{}));
}

TEST(Picking, WindowPixelsMapToTheViewOrientation) {
    // Top edge of the window: half the vertical field of view upwards; left edge: to the left.
    PerspectiveProjection p;
    p.fov = glm::radians(90.0f);
    p.aspect_ratio = 2.0f;
    GlobalTransform cam = global(Transform::from_xyz(0, 0, 0));
    auto up = viewport_to_world(p, cam, {800, 400}, {400, 0});
    auto left = viewport_to_world(p, cam, {800, 400}, {0, 200});
    ASSERT_TRUE(up && left);
    expect_near(up->direction, glm::normalize(glm::vec3(0, 1, -1)));
    expect_near(left->direction, glm::normalize(glm::vec3(-2, 0, -1)));
    expect_near(up->origin, up->direction * (0.1f / -up->direction.z));  // on the near plane
}

TEST(Picking, TheDrawnCameraAndTheWindowsAspectRatio) {
    Scene3d s;
    Entity quad = s.spawn_quad(Transform{});  // x from −1 to 1
    Camera inactive;
    inactive.is_active = false;
    inactive.order = -1;
    Camera later;
    later.order = 1;
    // Both look away from the quad; neither is the one drawn.
    s.app.world().spawn(inactive, Camera3d{}, PerspectiveProjection{}, Transform::from_xyz(0, 0, 5));
    s.app.world().spawn(later, Camera3d{}, PerspectiveProjection{}, Transform::from_xyz(0, 0, -5));
    Recorded r;
    r.watch(s.app.world(), quad, "quad");
    s.app.run_frames(1);
    // Where x = 0.9 shows at 800 × 600; with the projection's stale 1:1 the ray would pass x = 1.2.
    PerspectiveProjection drawn{0.785398163f, 800.0f / 600.0f};
    glm::vec2 at =
        project(drawn, s.app.world().component<GlobalTransform>(s.camera), {800, 600}, {0.9f, 0, 0});
    s.cursor(glm::dvec2(at));
    s.button(ButtonState::Pressed);
    s.app.run_frames(1);
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].camera, s.camera);
    expect_near(r.hits[0].position, {0.9f, 0, 0}, 1e-3f);
}

TEST(Picking, TheDrawnCameraIsTheActiveOneOfLowestOrderFirstSpawned) {
    struct Case {
        const char* name;
        std::vector<Camera> cameras;  // in spawn order
        std::optional<std::size_t> drawn;
    };
    auto camera = [](int order, bool active = true) {
        Camera c;
        c.order = order;
        c.is_active = active;
        return c;
    };
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"only inactive ones", {camera(0, false), camera(-3, false)}, std::nullopt},
        {"a lower order spawned later", {camera(2), camera(1), camera(5)}, 1},
        {"an inactive one of lower order is passed over", {camera(1), camera(-1, false)}, 0},
        {"the first spawned among equals", {camera(0), camera(0), camera(0)}, 0},
        {"negative orders", {camera(0), camera(-2), camera(-2)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        std::vector<Entity> spawned;
        for (const Camera& cam : c.cameras)
            spawned.push_back(world.spawn(cam, PerspectiveProjection{}, GlobalTransform{}));
        // A camera without a projection is never the drawn one.
        world.spawn(camera(-10));
        const auto drawn = drawn_camera(world);
        ASSERT_EQ(drawn.has_value(), c.drawn.has_value());
        if (drawn) {
            EXPECT_EQ(drawn->entity, spawned[*c.drawn]);
        }
    }
}
