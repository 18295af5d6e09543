#pragma once
// Smoothing of the RayNeo stream: a 1 Hz low-pass on the gyroscope, and for the accelerometer a
// stability detector, a per-axis median of recent stable samples and a five-sample mean.
#include <cstdint>
#include <deque>

#include "optra/driver.hpp"

namespace optra::rayneo {

class RayNeoFilterState {
public:
    static constexpr std::size_t kWindowSize = 5;
    static constexpr float kGyroTimeConstant = 0.15915494F;
    static constexpr float kAccelChangeThreshold = 0.5F;
    static constexpr std::uint64_t kStableSamples = 10;

    void filter_accel(Vec3 sample, std::uint64_t timestamp_us);
    void filter_gyro(Vec3 sample, std::uint64_t timestamp_us);
    Vec3 accel_output() const;
    Vec3 gyro_filtered() const { return gyro_filtered_; }

    std::uint64_t output_count() const { return output_count_; }
    std::uint64_t median_count() const { return median_count_; }
    std::uint64_t accel_stable_count() const { return accel_stable_count_; }
    const std::deque<Vec3>& output_window() const { return output_window_; }
    const std::deque<Vec3>& median_window() const { return median_window_; }
    std::uint64_t gyro_last_time() const { return gyro_last_time_; }

private:
    Vec3 median() const;
    void push_output(Vec3 value);

    std::deque<Vec3> output_window_;
    std::uint64_t output_count_ = 0;
    std::deque<Vec3> median_window_;
    std::uint64_t median_count_ = 0;
    std::uint64_t gyro_last_time_ = 0;
    Vec3 gyro_filtered_;
    bool gyro_initialized_ = false;
    std::uint64_t accel_stable_count_ = 0;
    Vec3 previous_accel_;
};

}  // namespace optra::rayneo
