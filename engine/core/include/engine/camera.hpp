#pragma once
// Cameras as data: a camera renders to the primary window; its perspective aspect ratio
// follows the window's size (updated in PostUpdate).
#include "engine/app.hpp"
#include "engine/transform.hpp"

#include <glm/glm.hpp>

#include <optional>

namespace engine {

struct Camera {
    bool is_active = true;
    bool hdr = false;  // render into a high-dynamic-range target, then tonemap
    int order = 0;     // lower draws first
    std::optional<glm::vec4> clear_color;
};
struct Camera3d {};
// The camera that draws the UI nodes (loading screen, texts, popups).
struct IsDefaultUiCamera {};

struct PerspectiveProjection {
    float fov = 0.785398163f;  // vertical, radians
    float aspect_ratio = 1.0f;
    float near = 0.1f;
    float far = 1000.0f;
    glm::mat4 matrix() const;
};

// Sets the aspect ratio of every perspective camera from the primary window.
void update_camera_aspect(World& world);

// The camera the renderer draws the window with, and so the one a click goes through.
struct DrawnCamera {
    Entity entity;
    const Camera& camera;
    const PerspectiveProjection& projection;
    const GlobalTransform& global;
};
// The active camera of lowest order, the first spawned among equals; none without an active one.
std::optional<DrawnCamera> drawn_camera(World& world);

struct CameraPlugin {
    void build(App& app);
};

}  // namespace engine
