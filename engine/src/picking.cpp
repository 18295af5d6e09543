#include <engine/picking.hpp>
#include <engine/window.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

std::optional<Ray> ray_from_cursor(const GlobalTransform& camera, const PerspectiveProjection& projection,
                                   glm::vec2 cursor, glm::vec2 viewport) {
    if (!(viewport.x > 0.0f && viewport.y > 0.0f)) return std::nullopt;
    if (cursor.x < 0.0f || cursor.y < 0.0f || cursor.x > viewport.x || cursor.y > viewport.y) return std::nullopt;
    glm::vec2 ndc{2.0f * cursor.x / viewport.x - 1.0f, 1.0f - 2.0f * cursor.y / viewport.y};
    float t = std::tan(projection.fov * 0.5f);
    glm::vec3 view_dir{ndc.x * t * viewport.x / viewport.y, ndc.y * t, -1.0f};
    glm::vec3 world_dir = glm::vec3(camera.matrix * glm::vec4(view_dir, 0.0f));
    float len = glm::length(world_dir);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    return Ray{camera.translation(), world_dir / len};
}

std::optional<RayHit> ray_mesh_hit(const Ray& ray, const Mesh& mesh, const glm::mat4& model) {
    std::optional<RayHit> best;
    const std::size_t n = mesh.positions.size();
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
        if (ia >= n || ib >= n || ic >= n) continue;  // a broken index names no triangle
        glm::vec3 a = glm::vec3(model * glm::vec4(mesh.positions[ia], 1.0f));
        glm::vec3 b = glm::vec3(model * glm::vec4(mesh.positions[ib], 1.0f));
        glm::vec3 c = glm::vec3(model * glm::vec4(mesh.positions[ic], 1.0f));
        // Möller–Trumbore, both faces.
        glm::vec3 e1 = b - a, e2 = c - a;
        glm::vec3 p = glm::cross(ray.direction, e2);
        float det = glm::dot(e1, p);
        if (std::abs(det) < 1e-12f) continue;
        float inv = 1.0f / det;
        glm::vec3 s = ray.origin - a;
        float u = glm::dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        glm::vec3 q = glm::cross(s, e1);
        float v = glm::dot(ray.direction, q) * inv;
        if (v < 0.0f || u + v > 1.0f) continue;
        float dist = glm::dot(e2, q) * inv;
        if (dist <= 0.0f || (best && dist >= best->distance)) continue;
        glm::vec3 normal = glm::normalize(glm::cross(e1, e2));
        if (glm::dot(normal, ray.direction) > 0.0f) normal = -normal;
        best = RayHit{dist, ray.origin + ray.direction * dist, normal};
    }
    return best;
}

std::optional<std::pair<Entity, RayHit>> pick_under_cursor(World& world) {
    std::optional<glm::dvec2> cursor;
    glm::vec2 viewport{0.0f};
    for (const Window& w : Query<const Window&, With<PrimaryWindow>>(world)) {
        cursor = w.cursor_position;
        viewport = {static_cast<float>(w.resolution.physical_width), static_cast<float>(w.resolution.physical_height)};
    }
    if (!cursor) return std::nullopt;
    std::optional<Ray> ray;
    int best_order = std::numeric_limits<int>::max();
    for (auto [cam, proj, global] : Query<const Camera&, const PerspectiveProjection&, const GlobalTransform&>(world)) {
        if (!cam.is_active || cam.order >= best_order) continue;
        best_order = cam.order;
        ray = ray_from_cursor(global, proj, glm::vec2(*cursor), viewport);
    }
    if (!ray) return std::nullopt;
    const auto* meshes = world.get_resource<Assets<Mesh>>();
    if (!meshes) return std::nullopt;
    std::optional<std::pair<Entity, RayHit>> best;
    for (auto [e, m3, global] : Query<Entity, const Mesh3d&, const GlobalTransform&, Without<NotPickable>>(world)) {
        const Mesh* mesh = meshes->get(m3.mesh);
        if (!mesh) continue;
        if (auto hit = ray_mesh_hit(*ray, *mesh, global.matrix); hit && (!best || hit->distance < best->second.distance))
            best = std::pair{e, *hit};
    }
    return best;
}

namespace {

struct PickingState {
    std::uint64_t cursor = 0;
    std::vector<std::pair<base::MouseKey, Entity>> pressed;
};

void picking_system(World& world) {
    auto& state = world.init_resource<PickingState>();
    auto& messages = world.messages<MouseButtonInput>();
    std::vector<MouseButtonInput> inputs;
    for (const MouseButtonInput& m : MessageRange<MouseButtonInput>(&messages, &state.cursor)) inputs.push_back(m);
    if (inputs.empty()) return;
    auto under = pick_under_cursor(world);
    for (const MouseButtonInput& input : inputs) {
        auto& pressed = world.init_resource<PickingState>().pressed;
        auto was = std::find_if(pressed.begin(), pressed.end(), [&](auto& p) { return p.first == input.button; });
        if (input.state == ButtonState::Pressed) {
            if (was != pressed.end()) pressed.erase(was);
            if (!under) continue;
            pressed.emplace_back(input.button, under->first);
            world.trigger_targets(PointerPress{{under->first, input.button, under->second}}, under->first);
        } else {
            std::optional<Entity> pressed_on;
            if (was != pressed.end()) {
                pressed_on = was->second;
                pressed.erase(was);
            }
            if (!under) continue;
            world.trigger_targets(PointerRelease{{under->first, input.button, under->second}}, under->first);
            if (pressed_on == under->first && world.is_alive(under->first))
                world.trigger_targets(PointerClick{{under->first, input.button, under->second}}, under->first);
        }
    }
}

}  // namespace

void PickingPlugin::build(App& app) {
    app.add_message<MouseButtonInput>().add_systems(PreUpdate, system(picking_system).named("picking"));
}

}  // namespace engine
