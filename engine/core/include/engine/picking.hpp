#pragma once
// Mesh picking: a ray from the camera through the cursor against the triangles of every entity
// with a `Mesh3d` (in world space, by its GlobalTransform); the nearest hit receives pointer
// events through observers targeted at it:
//
//   commands.spawn(Mesh3d{quad}, Transform{}, ...).observe([](On<Pointer<Click>> click) {
//       click->hit.position; click->event.duration; click->pointer_location;
//   });
//
// A press and a release of the same button on the same entity make a click. Entities with
// `Pickable{false}` are passed through. While the in-scene UI takes the pointer (`UiPassWants`:
// over one of its windows, using or wanting the pointer, a popup open) the scene gets no press,
// and a press the UI took keeps its release from the scene too. Bounding boxes (`Aabb`) are kept on mesh
// entities too.
#include "engine/app.hpp"
#include "engine/camera.hpp"
#include "engine/input.hpp"
#include "engine/mesh.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"

#include <glm/glm.hpp>

#include <optional>
#include <vector>

namespace engine {

struct Ray3d {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length (ray_triangle takes any length)
    glm::vec3 at(float t) const { return origin + direction * t; }
};

// The world-space ray through `cursor` (physical pixels from the viewport's top-left corner) of
// a camera with `projection` placed by `camera`, with the viewport's aspect ratio (as the
// renderer draws). It starts on the near plane. None for an empty viewport or a degenerate
// camera.
std::optional<Ray3d> viewport_to_world(const PerspectiveProjection& projection, const GlobalTransform& camera,
                                       glm::vec2 viewport_size, glm::vec2 cursor);

struct RayHit {
    float distance = 0.0f;  // along the ray, world units
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};  // world space, unit; the vertex normals' blend where the mesh has them
    std::size_t triangle = 0;
};

// The nearest hit of a ray with a triangle, both faces count. None when it misses.
std::optional<float> ray_triangle(const Ray3d& ray, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                                  glm::vec2* barycentric = nullptr);
// The nearest hit of a ray with a mesh placed by `transform`.
std::optional<RayHit> ray_mesh(const Ray3d& ray, const Mesh& mesh, const GlobalTransform& transform);

// Axis-aligned box in the mesh's own space.
struct Aabb {
    glm::vec3 center{0.0f};
    glm::vec3 half_extents{0.0f};
    glm::vec3 min() const { return center - half_extents; }
    glm::vec3 max() const { return center + half_extents; }
};
std::optional<Aabb> compute_aabb(const Mesh& mesh);

// Leave `false` to let rays pass through the entity.
struct Pickable {
    bool enabled = true;
};

struct HitData {
    Entity camera;
    float depth = 0.0f;
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
};

struct MeshHit {
    Entity entity;
    RayHit hit;
};
// Every pickable mesh the ray meets, nearest first. An entity's `Aabb` (as of the last
// PostUpdate) lets the search skip meshes the ray cannot meet.
std::vector<MeshHit> cast_ray(World& world, const Ray3d& ray);

// Pointer events; `Pointer<E>` is triggered for the hit entity.
struct Press {
    base::MouseKey button;
};
struct Release {
    base::MouseKey button;
};
struct Click {
    base::MouseKey button;
    Duration duration{};  // from the press to the release
};
template <class E>
struct Pointer {
    Entity entity;                     // the hit entity (the observer's target)
    Entity window;                     // the window the pointer is in
    glm::vec2 pointer_location{0.0f};  // in that window, physical pixels
    HitData hit;
    E event;
};

// PreUpdate, after the input state: turns this frame's mouse buttons into pointer events on
// the primary window's cursor, seen from the camera the renderer draws with (the active
// perspective camera of lowest order).
void mesh_picking_system(World& world);
// PostUpdate: `Aabb` of every mesh entity, from its mesh as it is now.
void update_mesh_bounds(World& world);

struct MeshPickingPlugin {
    void build(App& app);
};

}  // namespace engine
