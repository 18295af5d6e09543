#include "engine/camera.hpp"
#include "engine/window.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::mat4 PerspectiveProjection::matrix() const {
    return glm::perspectiveRH_ZO(fov, aspect_ratio, near, far);
}

void update_camera_aspect(World& world) {
    std::optional<float> aspect;
    for (const Window& w : Query<const Window&, With<PrimaryWindow>>(world))
        if (w.resolution.physical_width > 0 && w.resolution.physical_height > 0)
            aspect = static_cast<float>(w.resolution.physical_width) /
                     static_cast<float>(w.resolution.physical_height);
    if (!aspect) return;
    for (PerspectiveProjection& p : Query<PerspectiveProjection&, With<Camera>>(world))
        p.aspect_ratio = *aspect;
}

std::optional<DrawnCamera> drawn_camera(World& world) {
    std::optional<DrawnCamera> drawn;
    for (auto [e, cam, projection, global] :
         Query<Entity, const Camera&, const PerspectiveProjection&, const GlobalTransform&>(world)) {
        if (!cam.is_active || (drawn && cam.order >= drawn->camera.order)) continue;
        drawn.emplace(DrawnCamera{e, cam, projection, global});
    }
    return drawn;
}

void CameraPlugin::build(App& app) {
    app.add_systems(PostUpdate, system(update_camera_aspect).named("update_camera_aspect"));
}

}  // namespace engine
