#pragma once
// Transforms: local `Transform` (translation, rotation, scale) and the propagated world
// `GlobalTransform`. Forward is −Z, up is +Y.
#include "engine/app.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // glm takes w first
    glm::vec3 scale{1.0f};

    static Transform from_xyz(float x, float y, float z) { return from_translation({x, y, z}); }
    static Transform from_translation(glm::vec3 t) {
        Transform tr;
        tr.translation = t;
        return tr;
    }
    static Transform from_rotation(glm::quat r) {
        Transform tr;
        tr.rotation = r;
        return tr;
    }
    static Transform from_scale(glm::vec3 s) {
        Transform tr;
        tr.scale = s;
        return tr;
    }

    // Turns to look at `target` (forward = −Z) with `up` as close to +Y of the result as it can.
    // A target at the translation, or non-finite input, leaves the rotation as it is.
    Transform& look_at(glm::vec3 target, glm::vec3 up = {0.0f, 1.0f, 0.0f});
    Transform& look_to(glm::vec3 direction, glm::vec3 up = {0.0f, 1.0f, 0.0f});
    Transform looking_at(glm::vec3 target, glm::vec3 up = {0.0f, 1.0f, 0.0f}) const {
        Transform t = *this;
        t.look_at(target, up);
        return t;
    }

    glm::vec3 forward() const { return rotation * glm::vec3(0.0f, 0.0f, -1.0f); }
    glm::vec3 back() const { return -forward(); }
    glm::vec3 right() const { return rotation * glm::vec3(1.0f, 0.0f, 0.0f); }
    glm::vec3 up() const { return rotation * glm::vec3(0.0f, 1.0f, 0.0f); }

    glm::mat4 compute_matrix() const;
    glm::vec3 transform_point(glm::vec3 p) const { return rotation * (scale * p) + translation; }
    // `this` applied after `child` (the child's transform in this one's space).
    Transform mul_transform(const Transform& child) const;

    bool operator==(const Transform&) const = default;
};

struct GlobalTransform {
    glm::mat4 matrix{1.0f};

    glm::vec3 translation() const { return glm::vec3(matrix[3]); }
    glm::vec3 transform_point(glm::vec3 p) const { return glm::vec3(matrix * glm::vec4(p, 1.0f)); }
    // Decomposed back into translation, rotation and scale (no shear).
    Transform compute_transform() const;
    glm::vec3 forward() const {
        return glm::normalize(glm::vec3(matrix * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)));
    }
};

// True when every component is finite.
bool finite(glm::vec3 v);

// Gives every entity with a Transform its GlobalTransform, parents before children.
void propagate_transforms(World& world);

// PostUpdate: transform propagation.
struct TransformPlugin {
    void build(App& app);
};

}  // namespace engine
