#include "engine/transform.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

namespace engine {

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Transform& Transform::look_at(glm::vec3 target, glm::vec3 up_hint) {
    return look_to(target - translation, up_hint);
}

Transform& Transform::look_to(glm::vec3 direction, glm::vec3 up_hint) {
    if (!finite(direction) || !finite(up_hint) || glm::length(direction) < 1e-12f) return *this;
    glm::vec3 back_axis = glm::normalize(-direction);
    glm::vec3 side = glm::cross(up_hint, back_axis);
    if (glm::length(side) < 1e-6f) {
        // Up parallel to the direction: any perpendicular will do.
        glm::vec3 other = std::abs(back_axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
        side = glm::cross(other, back_axis);
    }
    glm::vec3 right_axis = glm::normalize(side);
    glm::vec3 up_axis = glm::cross(back_axis, right_axis);
    rotation = glm::normalize(glm::quat_cast(glm::mat3(right_axis, up_axis, back_axis)));
    return *this;
}

glm::mat4 Transform::compute_matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

Transform Transform::mul_transform(const Transform& child) const {
    Transform t;
    t.translation = transform_point(child.translation);
    t.rotation = rotation * child.rotation;
    t.scale = scale * child.scale;
    return t;
}

Transform GlobalTransform::compute_transform() const {
    Transform t;
    t.translation = glm::vec3(matrix[3]);
    glm::vec3 c0(matrix[0]), c1(matrix[1]), c2(matrix[2]);
    t.scale = {glm::length(c0), glm::length(c1), glm::length(c2)};
    if (glm::determinant(glm::mat3(matrix)) < 0.0f) t.scale.x = -t.scale.x;
    if (t.scale.x != 0.0f && t.scale.y != 0.0f && t.scale.z != 0.0f)
        t.rotation =
            glm::normalize(glm::quat_cast(glm::mat3(c0 / t.scale.x, c1 / t.scale.y, c2 / t.scale.z)));
    return t;
}

namespace {
void propagate(World& world, Entity e, const glm::mat4& parent) {
    const Transform* local = world.get<Transform>(e);
    if (!local) return;  // the chain stops at an entity without a transform
    glm::mat4 global = parent * local->compute_matrix();
    if (auto* g = world.get<GlobalTransform>(e)) g->matrix = global;
    if (const Children* children = world.get<Children>(e)) {
        std::vector<Entity> kids = children->entities;
        for (Entity kid : kids) propagate(world, kid, global);
    }
}
}  // namespace

void propagate_transforms(World& world) {
    std::vector<Entity> missing;
    for (Entity e : Query<Entity, With<Transform>, Without<GlobalTransform>>(world)) missing.push_back(e);
    for (Entity e : missing) world.insert(e, GlobalTransform{});
    world.flush();
    std::vector<Entity> roots;
    for (Entity e : Query<Entity, With<Transform>, Without<Parent>>(world)) roots.push_back(e);
    for (Entity root : roots) propagate(world, root, glm::mat4(1.0f));
}

void TransformPlugin::build(App& app) {
    app.add_systems(PostUpdate, system(propagate_transforms).named("propagate_transforms"));
}

}  // namespace engine
