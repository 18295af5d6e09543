#pragma once
// RayNeo glasses: 0x66-framed commands and 'e' sensor reports, smoothed before use: a 1 Hz
// low-pass on the gyroscope, and for the accelerometer a stability detector, a per-axis median of
// recent stable samples and a five-sample mean.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/recognise.hpp"

namespace optra::rayneo {

inline constexpr std::uint16_t kVendorId = 0x1BBB;
inline constexpr std::uint16_t kProductId = 0xAF50;

// A sensor report before filtering: accelerometer as sent, gyroscope and angles in radians.
struct RawSample {
    Vec3 accel;
    Vec3 gyro;
    Vec3 angles;
    bool operator==(const RawSample&) const = default;
};

// Nothing for reports shorter than 36 bytes, whose byte 1 is not 0x65, or with a value that is
// not finite (before or after the conversion to radians).
std::optional<RawSample> decode_sensor_report(std::span<const std::uint8_t> report);

class RayNeoFilterState {
  public:
    static constexpr std::size_t kWindowSize = 5;
    static constexpr float kGyroTimeConstant = 0.15915494F;
    static constexpr float kAccelChangeThreshold = 0.5F;
    static constexpr std::uint64_t kStableSamples = 10;

    void filter_accel(Vec3 accel, std::uint64_t timestamp_us);
    void filter_gyro(Vec3 gyro, std::uint64_t timestamp_us);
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

DriverResult<GlassesDevicePtr> open_rayneo(HidContext& hid);

// The USB devices the driver opens, for recognition and the device rules.
inline void add_device_ids(std::vector<DeviceId>& ids) {
    using Kind = records::ArDeviceType::Kind;
    ids.push_back({Kind::RayNeo, kVendorId, kProductId});
}

// The glasses behind one of the family's devices that tells them.
inline Recognised recognised([[maybe_unused]] std::uint16_t product,
                             [[maybe_unused]] const std::optional<std::string>& product_string) {
    using Kind = records::ArDeviceType::Kind;
    return {Kind::RayNeo, "RayNeo", "RayNeo"};
}

}  // namespace optra::rayneo
