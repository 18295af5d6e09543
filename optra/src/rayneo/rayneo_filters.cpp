#include "rayneo/rayneo.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace optra::rayneo {

void RayNeoFilterState::push_output(Vec3 value) {
    if (output_window_.size() >= kWindowSize) output_window_.pop_front();
    output_window_.push_back(value);
}

Vec3 RayNeoFilterState::median() const {
    auto axis = [&](float Vec3::*component) {
        std::array<float, kWindowSize> values{};
        std::size_t n = 0;
        for (const Vec3& v : median_window_) values[n++] = v.*component;
        // Non-numbers sort last, so that ordering stays strict.
        std::sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), [](float a, float b) {
            if (std::isnan(a)) return false;
            if (std::isnan(b)) return true;
            return a < b;
        });
        return values[n / 2];
    };
    return {axis(&Vec3::x), axis(&Vec3::y), axis(&Vec3::z)};
}

void RayNeoFilterState::filter_accel(Vec3 accel, std::uint64_t /*timestamp_us*/) {
    const Vec3 p = previous_accel_;
    const float dx = accel.x - p.x, dy = accel.y - p.y, dz = accel.z - p.z;
    const float change = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (change < kAccelChangeThreshold)
        ++accel_stable_count_;
    else
        accel_stable_count_ = 0;
    if (accel_stable_count_ >= kStableSamples) {
        if (median_window_.size() >= kWindowSize) median_window_.pop_front();
        median_window_.push_back(accel);
        ++median_count_;
        push_output(median_count_ >= kWindowSize ? median() : accel);
    } else {
        push_output(accel);
    }
    ++output_count_;
    previous_accel_ = accel;
}

void RayNeoFilterState::filter_gyro(Vec3 gyro, std::uint64_t timestamp_us) {
    if (!gyro_initialized_) {
        gyro_filtered_ = gyro;
        gyro_initialized_ = true;
    } else if (timestamp_us > gyro_last_time_) {
        const float dt = static_cast<float>(timestamp_us - gyro_last_time_) * 0.000001F;
        if (dt > 0.001F && dt <= 1.0F) {
            const float alpha = dt / (kGyroTimeConstant + dt);
            gyro_filtered_.x = (1.0F - alpha) * gyro_filtered_.x + alpha * gyro.x;
            gyro_filtered_.y = (1.0F - alpha) * gyro_filtered_.y + alpha * gyro.y;
            gyro_filtered_.z = (1.0F - alpha) * gyro_filtered_.z + alpha * gyro.z;
        }
    }
    gyro_last_time_ = timestamp_us;
}

Vec3 RayNeoFilterState::accel_output() const {
    if (output_count_ < kWindowSize || output_window_.empty()) return previous_accel_;
    Vec3 sum;
    for (const Vec3& v : output_window_) {
        sum.x += v.x;
        sum.y += v.y;
        sum.z += v.z;
    }
    const float scale = 1.0F / static_cast<float>(output_window_.size());
    return {sum.x * scale, sum.y * scale, sum.z * scale};
}

}  // namespace optra::rayneo
