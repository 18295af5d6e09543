#pragma once
// Quaternions as x, y, z, w with the Hamilton product; the half-angle rotations about one axis.
#include <cmath>

namespace ar_bridge {

struct Quat {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    float w = 1.0F;

    static constexpr Quat identity() { return {}; }

    bool operator==(const Quat&) const = default;

    friend constexpr Quat operator*(const Quat& a, const Quat& b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    float length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    Quat normalized() const {
        const float n = length();
        return {x / n, y / n, z / n, w / n};
    }
    bool is_nan() const { return std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(w); }
    bool is_finite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
    }
};

// Rotations about one axis, `half` being half the angle in radians.
inline Quat quat_x(float half) {
    return {std::sin(half), 0.0F, 0.0F, std::cos(half)};
}
inline Quat quat_y(float half) {
    return {0.0F, std::sin(half), 0.0F, std::cos(half)};
}
inline Quat quat_z(float half) {
    return {0.0F, 0.0F, std::sin(half), std::cos(half)};
}

}  // namespace ar_bridge
