#pragma once
// Head orientations as the glasses report them, made from angles, for the game-mode handlers'
// tests.
#include <cmath>

#include "gamemode/imu_handler.hpp"

namespace nvx::imu_samples {

inline constexpr double kPi = 3.14159265358979323846;

inline ImuQuat multiply(ImuQuat a, ImuQuat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A turn by `degrees` about the X (0), Y (1) or Z (2) axis.
inline ImuQuat axis(double degrees, int which) {
    double h = degrees * kPi / 360.0;
    ImuQuat q{0, 0, 0, std::cos(h)};
    (which == 0 ? q.x : which == 1 ? q.y : q.z) = std::sin(h);
    return q;
}

// The orientation whose XYZ angles are these: about X by pitch, then Y by yaw, then Z by roll.
inline ImuQuat orientation(double yaw, double pitch = 0, double roll = 0) {
    return multiply(multiply(axis(pitch, 0), axis(yaw, 1)), axis(roll, 2));
}

}  // namespace nvx::imu_samples
