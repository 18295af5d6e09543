#pragma once
// What the scene and the bridge worker tell each other.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ar_bridge/quat.hpp"

namespace ar_bridge {

// Scene to worker.
enum class FusionCommand : std::uint8_t { StartCalibration, StopCalibration, ResetCalibration, Shutdown };

// The variant's name.
std::string_view to_text(FusionCommand command);

// Worker to scene. The index of each alternative in `FusionEvent` is its order.
struct CalibrationProgress {
    float progress = 0.0F;  // 0.0 to 1.0 of the running calibration
    bool operator==(const CalibrationProgress&) const = default;
};
struct CalibrationStarted {
    bool started = false;  // false when a calibration ends, stopped or completed
    bool operator==(const CalibrationStarted&) const = default;
};
struct Calibrated {
    bool calibrated = false;
    bool operator==(const Calibrated&) const = default;
};
struct GlassConnected {
    std::string model_name;
    bool operator==(const GlassConnected&) const = default;
};
struct GlassDisconnected {
    std::string model_name;
    bool operator==(const GlassDisconnected&) const = default;
};
struct UpdateImu {
    Quat orientation;
    bool operator==(const UpdateImu&) const = default;
};
struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

using FusionEvent = std::variant<CalibrationProgress, CalibrationStarted, Calibrated, GlassConnected,
                                 GlassDisconnected, UpdateImu, Error>;

// "CalibrationProgress(0.5)", "Calibrated(true)", "GlassConnected(\"XREAL Air\")",
// "UpdateImu([0.0, 0.0, 0.0, 1.0])": the log lines' form.
std::string to_text(const FusionEvent& event);

// The debug text of a failed send on a channel, as the error records quote it.
inline constexpr std::string_view kSendErrorText = "\"SendError(..)\"";

}  // namespace ar_bridge
