#pragma once
// Head-tracking settings of one glasses model, and the run-time pose and calibration state of
// the connected glasses, which is never written to its file.
#include <optional>
#include <string>

#include "common_qov/data/transform.hpp"
#include "jsonio/describe.hpp"

namespace skydeck::data {

using common_qov::Quat;

struct GlassState {
    std::string name;  // the glasses model
    bool pause_3dof = false;
    float yaw_sensitivity = 1;
    bool invert_yaw = false;
    float pitch_sensitivity = 1;
    bool invert_pitch = false;
    float roll_sensitivity = 1;
    bool invert_roll = false;
    float glasses_sensitivity = 1;
    // In memory only; a record just read has these values.
    Quat glasses_reference;     // head orientation at the last recenter
    Quat camera_base_rotation;  // camera rotation at the last recenter
    Quat quat;                  // latest head orientation
    bool is_calibrated = false;
    bool is_calibrating = false;
    std::optional<float> calibration_progress;

    bool operator==(const GlassState&) const = default;
};

constexpr auto describe(jsonio::type_t<GlassState>) {
    using T = GlassState;
    using jsonio::field;
    using jsonio::memory_field;
    return jsonio::record(
        "GlassState", field("name", &T::name), field("pause_3dof", &T::pause_3dof),
        field("yaw_sensitivity", &T::yaw_sensitivity), field("invert_yaw", &T::invert_yaw),
        field("pitch_sensitivity", &T::pitch_sensitivity), field("invert_pitch", &T::invert_pitch),
        field("roll_sensitivity", &T::roll_sensitivity), field("invert_roll", &T::invert_roll),
        field("glasses_sensitivity", &T::glasses_sensitivity),
        memory_field("glasses_reference", &T::glasses_reference),
        memory_field("camera_base_rotation", &T::camera_base_rotation), memory_field("quat", &T::quat),
        memory_field("is_calibrated", &T::is_calibrated), memory_field("is_calibrating", &T::is_calibrating),
        memory_field("calibration_progress", &T::calibration_progress));
}

}  // namespace skydeck::data
