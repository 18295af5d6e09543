#pragma once
// The stored calibration of one glasses model.
#include <array>
#include <string>
#include <string_view>

#include "jsonio/describe.hpp"

namespace ar_bridge {

using Vec3f = std::array<float, 3>;
using Quat4f = std::array<float, 4>;  // x, y, z, w

struct CalibrationData {
    Vec3f gyro_bias{0.0F, 0.0F, 0.0F};   // rad/s
    Vec3f accel_bias{0.0F, 0.0F, 0.0F};  // m/s²
    Vec3f mag_bias{0.0F, 0.0F, 0.0F};    // the magnetometer's own unit
    Quat4f quat_bias{0.0F, 0.0F, 0.0F, 1.0F};

    bool operator==(const CalibrationData&) const = default;
};

constexpr auto describe(jsonio::type_t<CalibrationData>) {
    return jsonio::record("CalibrationData", jsonio::field("gyro_bias", &CalibrationData::gyro_bias),
                          jsonio::field("accel_bias", &CalibrationData::accel_bias),
                          jsonio::field("mag_bias", &CalibrationData::mag_bias),
                          jsonio::field("quat_bias", &CalibrationData::quat_bias));
}

// "XREAL Air 2 Pro" gives "xreal_air_2_pro": names the per-model files.
std::string model_key(std::string_view model_name);

// The resource name of a model's calibration: "calibration_data_" and the model key.
std::string calibration_resource_name(std::string_view model_name);

}  // namespace ar_bridge
