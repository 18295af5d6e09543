#pragma once
// Placement of a screen or an environment in the scene: translation, rotation (a quaternion
// x, y, z, w) and scale, each written as an array of 32-bit floats.
#include "jsonio/describe.hpp"

namespace common_qov {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;  // the identity by default
    bool operator==(const Quat&) const = default;
};

struct Transform {
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    bool operator==(const Transform&) const = default;
};

constexpr auto describe(jsonio::type_t<Vec3>) {
    return jsonio::tuple_struct("Vec3", &Vec3::x, &Vec3::y, &Vec3::z);
}
constexpr auto describe(jsonio::type_t<Quat>) {
    return jsonio::tuple_struct("Quat", &Quat::x, &Quat::y, &Quat::z, &Quat::w);
}
constexpr auto describe(jsonio::type_t<Transform>) {
    return jsonio::record("Transform", jsonio::field("translation", &Transform::translation),
                          jsonio::field("rotation", &Transform::rotation),
                          jsonio::field("scale", &Transform::scale));
}

}  // namespace common_qov
