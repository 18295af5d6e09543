#include "engine/picking.hpp"
#include "engine/ui.hpp"
#include "engine/window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace engine {

std::optional<Ray3d> viewport_to_world(const PerspectiveProjection& projection, const GlobalTransform& camera,
                                       glm::vec2 viewport_size, glm::vec2 cursor) {
    if (!(viewport_size.x > 0.0f) || !(viewport_size.y > 0.0f)) return std::nullopt;
    // Window pixels grow downwards, normalised device y upwards; depth runs 0 (near) to 1 (far).
    glm::vec2 ndc{2.0f * cursor.x / viewport_size.x - 1.0f, 1.0f - 2.0f * cursor.y / viewport_size.y};
    // The picture is drawn with the viewport's aspect ratio, whatever the projection holds.
    PerspectiveProjection drawn = projection;
    drawn.aspect_ratio = viewport_size.x / viewport_size.y;
    glm::mat4 clip_to_world = camera.matrix * glm::inverse(drawn.matrix());
    glm::vec4 near4 = clip_to_world * glm::vec4(ndc, 0.0f, 1.0f);
    glm::vec4 far4 = clip_to_world * glm::vec4(ndc, 1.0f, 1.0f);
    if (near4.w == 0.0f || far4.w == 0.0f) return std::nullopt;
    glm::vec3 near_point = glm::vec3(near4) / near4.w, far_point = glm::vec3(far4) / far4.w;
    glm::vec3 dir = far_point - near_point;
    float len = glm::length(dir);
    if (!finite(near_point) || !finite(dir) || !(len > 0.0f)) return std::nullopt;
    return Ray3d{near_point, dir / len};
}

std::optional<float> ray_triangle(const Ray3d& ray, glm::vec3 a, glm::vec3 b, glm::vec3 c,
                                  glm::vec2* barycentric) {
    // Möller–Trumbore, both faces.
    glm::vec3 e1 = b - a, e2 = c - a;
    glm::vec3 p = glm::cross(ray.direction, e2);
    float det = glm::dot(e1, p);
    // Parallel or degenerate, relative to the sizes involved (the direction need not be unit).
    float scale = glm::length(e1) * glm::length(e2) * glm::length(ray.direction);
    if (!(std::abs(det) > 1e-7f * scale)) return std::nullopt;
    float inv = 1.0f / det;
    glm::vec3 s = ray.origin - a;
    float u = glm::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return std::nullopt;
    glm::vec3 q = glm::cross(s, e1);
    float v = glm::dot(ray.direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return std::nullopt;
    float t = glm::dot(e2, q) * inv;
    if (!(t > 0.0f) || !std::isfinite(t)) return std::nullopt;
    if (barycentric) *barycentric = {u, v};
    return t;
}

std::optional<RayHit> ray_mesh(const Ray3d& ray, const Mesh& mesh, const GlobalTransform& transform) {
    const glm::mat4& m = transform.matrix;
    const glm::mat3 linear(m);
    const std::size_t n = mesh.positions.size();
    // Usually the ray goes into the mesh's space (one transform, not one per vertex): points on
    // a line map affinely, so the local parameter along the unnormalised local direction is the
    // world distance. A transform flattened to nothing cannot be inverted; then the triangles
    // come out to the world instead.
    float det = glm::determinant(linear);
    bool local = std::isfinite(det) && std::abs(det) > 1e-12f;
    glm::mat4 inv = local ? glm::inverse(m) : glm::mat4(1.0f);
    Ray3d r = local ? Ray3d{glm::vec3(inv * glm::vec4(ray.origin, 1.0f)),
                            glm::vec3(inv * glm::vec4(ray.direction, 0.0f))}
                    : ray;
    auto place = [&](glm::vec3 p) { return local ? p : glm::vec3(m * glm::vec4(p, 1.0f)); };

    std::optional<float> best_t;
    glm::vec2 bary{0.0f};
    std::size_t best_tri = 0;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        std::uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
        if (ia >= n || ib >= n || ic >= n) continue;  // a broken mesh is not a crash
        glm::vec2 uv;
        auto t = ray_triangle(r, place(mesh.positions[ia]), place(mesh.positions[ib]),
                              place(mesh.positions[ic]), &uv);
        if (!t || (best_t && *t >= *best_t)) continue;
        best_t = t;
        bary = uv;
        best_tri = i;
    }
    if (!best_t) return std::nullopt;

    RayHit hit;
    hit.distance = *best_t;
    hit.position = ray.at(*best_t);
    hit.triangle = best_tri / 3;
    const std::uint32_t ia = mesh.indices[best_tri], ib = mesh.indices[best_tri + 1],
                        ic = mesh.indices[best_tri + 2];
    glm::vec3 a = mesh.positions[ia], b = mesh.positions[ib], c = mesh.positions[ic];
    glm::vec3 wa = glm::vec3(m * glm::vec4(a, 1.0f)), wb = glm::vec3(m * glm::vec4(b, 1.0f)),
              wc = glm::vec3(m * glm::vec4(c, 1.0f));
    hit.normal = glm::normalize(glm::cross(wb - wa, wc - wa));
    if (local && mesh.normals.size() == n) {
        const auto& ns = mesh.normals;
        glm::vec3 blend = ns[ia] * (1.0f - bary.x - bary.y) + ns[ib] * bary.x + ns[ic] * bary.y;
        glm::vec3 world = glm::transpose(glm::mat3(inv)) * blend;  // normals go by the inverse transpose
        float len = glm::length(world);
        if (len > 0.0f && std::isfinite(len)) hit.normal = world / len;
    }
    return hit;
}

std::optional<Aabb> compute_aabb(const Mesh& mesh) {
    if (mesh.positions.empty()) return std::nullopt;
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const auto& p : mesh.positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return Aabb{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

namespace {
// Whether the ray, taken into the mesh's own space, can meet its box at all (slab test). A
// transform that cannot be inverted gives no answer, and the triangles decide.
bool may_hit(const Ray3d& ray, const Aabb& box, const GlobalTransform& global) {
    glm::mat4 inv = glm::inverse(global.matrix);
    glm::vec3 o = glm::vec3(inv * glm::vec4(ray.origin, 1.0f));
    glm::vec3 d = glm::vec3(inv * glm::vec4(ray.direction, 0.0f));
    if (!finite(o) || !finite(d)) return true;
    // Flat meshes have boxes of no thickness: pad every side a little.
    glm::vec3 pad = glm::max(box.half_extents * 1e-3f, glm::vec3(1e-5f));
    glm::vec3 lo = box.min() - pad, hi = box.max() + pad;
    float t0 = 0.0f, t1 = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
            continue;
        }
        float a = (lo[axis] - o[axis]) / d[axis], b = (hi[axis] - o[axis]) / d[axis];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}
}  // namespace

std::vector<MeshHit> cast_ray(World& world, const Ray3d& ray) {
    std::vector<MeshHit> hits;
    auto* meshes = world.get_resource<Assets<Mesh>>();
    if (!meshes) return hits;
    for (auto [e, mesh3d, global, pickable, box] :
         Query<Entity, const Mesh3d&, const GlobalTransform&, const Pickable*, const Aabb*>(world)) {
        if (pickable && !pickable->enabled) continue;
        const Mesh* mesh = meshes->get(mesh3d.mesh);
        if (!mesh) continue;
        // The box is as of the last PostUpdate; it only spares the triangle search.
        if (box && !may_hit(ray, *box, global)) continue;
        if (auto hit = ray_mesh(ray, *mesh, global)) hits.push_back({e, *hit});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const MeshHit& a, const MeshHit& b) { return a.hit.distance < b.hit.distance; });
    return hits;
}

namespace {

struct PickingState {
    std::uint64_t cursor = 0;
    struct Pressed {
        Entity entity;
        Duration at{};                   // the frame's time
        std::optional<Duration> own_at;  // the event's own stamp, where the shell gave one
    };
    std::vector<std::pair<base::MouseKey, Pressed>> pressed;
    std::vector<base::MouseKey> taken_by_ui;  // pressed while the UI took the pointer

    bool take_ui_press(const base::MouseKey& button) {
        auto it = std::find(taken_by_ui.begin(), taken_by_ui.end(), button);
        if (it == taken_by_ui.end()) return false;
        taken_by_ui.erase(it);
        return true;
    }

    std::optional<Pressed> take(const base::MouseKey& button) {
        auto it =
            std::find_if(pressed.begin(), pressed.end(), [&](const auto& p) { return p.first == button; });
        if (it == pressed.end()) return std::nullopt;
        Pressed p = it->second;
        pressed.erase(it);
        return p;
    }
};

// The in-scene UI takes the pointer while it is over one of its windows, uses or wants the
// pointer, or has a popup open (a click anywhere else closes it).
bool ui_takes_pointer(const World& world) {
    const auto* wants = world.get_resource<UiPassWants>();
    return wants &&
           (wants->hovering_any_window || wants->wants_mouse || wants->item_active || wants->popup_open);
}

template <class E>
void send(World& world, Entity target, Entity window, glm::vec2 location, const HitData& hit, E event) {
    Pointer<E> pointer{target, window, location, hit, std::move(event)};
    world.write_message(pointer);
    world.trigger_targets(std::move(pointer), target);
}

}  // namespace

void mesh_picking_system(World& world) {
    auto& state = world.init_resource<PickingState>();
    std::vector<MouseButtonInput> inputs;
    for (const auto& m : MessageRange<MouseButtonInput>(&world.messages<MouseButtonInput>(), &state.cursor))
        inputs.push_back(m);
    if (inputs.empty()) return;

    Entity window = Entity::placeholder();
    const Window* win = nullptr;
    for (auto [e, w] : Query<Entity, const Window&, With<PrimaryWindow>>(world)) {
        window = e;
        win = &w;
    }
    std::optional<Ray3d> ray;
    Entity camera = Entity::placeholder();
    if (win && win->cursor_position) {
        glm::vec2 size{static_cast<float>(win->resolution.physical_width),
                       static_cast<float>(win->resolution.physical_height)};
        glm::vec2 cursor{static_cast<float>(win->cursor_position->x),
                         static_cast<float>(win->cursor_position->y)};
        if (auto drawn = drawn_camera(world)) {
            ray = viewport_to_world(drawn->projection, drawn->global, size, cursor);
            if (ray) camera = drawn->entity;
        }
    }
    glm::vec2 location{0.0f};
    if (win && win->cursor_position)
        location = {static_cast<float>(win->cursor_position->x), static_cast<float>(win->cursor_position->y)};

    // One ray for the frame: the cursor does not move between this frame's button messages.
    std::optional<MeshHit> nearest;
    if (ray) {
        auto hits = cast_ray(world, *ray);
        if (!hits.empty()) nearest = hits.front();
    }
    Duration now = world.get_resource<Time>() ? world.resource<Time>().real_elapsed() : Duration{};
    const bool ui = ui_takes_pointer(world);

    for (const auto& input : inputs) {
        if (input.window != Entity::placeholder() && input.window != window) continue;
        // Observers may despawn what was hit; a dead target gets nothing more.
        bool alive = nearest && world.is_alive(nearest->entity);
        HitData hit;
        if (alive) hit = HitData{camera, nearest->hit.distance, nearest->hit.position, nearest->hit.normal};
        if (input.state == ButtonState::Pressed) {
            state.take(input.button);
            state.take_ui_press(input.button);
            // A press the UI takes is the UI's, and so is its release, wherever that happens.
            if (ui) {
                state.taken_by_ui.push_back(input.button);
                continue;
            }
            if (!alive) continue;
            state.pressed.push_back({input.button, {nearest->entity, now, input.at}});
            send(world, nearest->entity, window, location, hit, Press{input.button});
        } else {
            auto pressed = state.take(input.button);
            if (state.take_ui_press(input.button) || ui) continue;
            if (!alive) continue;
            send(world, nearest->entity, window, location, hit, Release{input.button});
            if (pressed && pressed->entity == nearest->entity && world.is_alive(nearest->entity))
                send(world, nearest->entity, window, location, hit,
                     Click{input.button,
                           pressed->own_at && input.at ? *input.at - *pressed->own_at : now - pressed->at});
        }
    }
}

void update_mesh_bounds(World& world) {
    auto* meshes = world.get_resource<Assets<Mesh>>();
    if (!meshes) return;
    std::unordered_map<std::uint64_t, std::optional<Aabb>> by_mesh;
    std::vector<std::pair<Entity, Aabb>> updates;
    for (auto [e, mesh3d] : Query<Entity, const Mesh3d&>(world)) {
        auto it = by_mesh.find(mesh3d.mesh.id);
        if (it == by_mesh.end()) {
            const Mesh* mesh = meshes->get(mesh3d.mesh);
            it = by_mesh.emplace(mesh3d.mesh.id, mesh ? compute_aabb(*mesh) : std::nullopt).first;
        }
        if (it->second) updates.emplace_back(e, *it->second);
    }
    for (auto& [e, box] : updates) {
        if (Aabb* a = world.get<Aabb>(e))
            *a = box;
        else
            world.insert(e, box);
    }
}

void MeshPickingPlugin::build(App& app) {
    app.init_resource<Assets<Mesh>>()
        .add_message<MouseButtonInput>()
        .add_message<Pointer<Press>>()
        .add_message<Pointer<Release>>()
        .add_message<Pointer<Click>>()
        .add_systems(PreUpdate, system(mesh_picking_system).named("mesh_picking"))
        .add_systems(PostUpdate, system(update_mesh_bounds).named("update_mesh_bounds"));
}

}  // namespace engine
