#pragma once
// RayNeo glasses: 0x66-framed commands and 'e' sensor reports, smoothed before use.
#include <cstdint>
#include <optional>
#include <span>

#include "optra/driver.hpp"
#include "optra/hid.hpp"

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

DriverResult<GlassesDevicePtr> open_rayneo(HidContext& hid);

}  // namespace optra::rayneo
