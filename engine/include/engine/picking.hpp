#pragma once
// Mesh picking: a ray from the camera through the cursor, tested against every mesh entity's
// triangles. A button pressed over a mesh triggers `PointerPress` on the nearest hit entity,
// its release `PointerRelease` on the entity then under the cursor, and a press and release on
// the same entity with the same button `PointerClick` there (observers: `EntityCommands::observe`).
#include <engine/app.hpp>
#include <engine/camera.hpp>
#include <engine/input.hpp>
#include <engine/mesh.hpp>
#include <engine/transform.hpp>

#include <glm/glm.hpp>

#include <optional>
#include <vector>

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
};

struct RayHit {
    float distance = 0.0f;
    glm::vec3 position{0.0f};  // world space
    glm::vec3 normal{0.0f};    // world space, facing the ray
};

// The ray through a cursor position (physical pixels from the top-left) of a viewport, with
// the viewport's own aspect ratio; none for an empty viewport or a cursor outside it.
std::optional<Ray> ray_from_cursor(const GlobalTransform& camera, const PerspectiveProjection& projection,
                                   glm::vec2 cursor, glm::vec2 viewport);
// The nearest triangle of `mesh` placed by `model` that the ray meets in front of its origin.
std::optional<RayHit> ray_mesh_hit(const Ray& ray, const Mesh& mesh, const glm::mat4& model);

struct PointerHit {
    Entity entity;
    base::MouseKey button;
    RayHit hit;
};
struct PointerPress : PointerHit {};
struct PointerRelease : PointerHit {};
struct PointerClick : PointerHit {};

// Meshes with this are not picked.
struct NotPickable {};

// The nearest mesh entity under the primary window's cursor, seen from the active camera.
std::optional<std::pair<Entity, RayHit>> pick_under_cursor(World& world);

// PreUpdate (after the input state): button messages over meshes become pointer triggers.
struct PickingPlugin {
    void build(App& app);
};

}  // namespace engine
