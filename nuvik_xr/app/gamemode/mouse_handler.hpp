#pragma once
// Turns the change of head yaw and pitch between consecutive samples into relative cursor moves:
// smoothed, scaled by the sensitivity, small moves dropped, whole pixels applied and the
// fractions kept for later.
#include <optional>

#include "gamemode/cursor.hpp"
#include "gamemode/imu_handler.hpp"
#include "gamemode/mouse_event_handler_config.hpp"

namespace nvx {

class MouseHandler : public ImuHandler {
  public:
    // `cursor` outlives the handler.
    explicit MouseHandler(CursorFacility& cursor) : cursor_(&cursor) {}

    // Throws CursorError when the cursor cannot be read or moved; the remainders then keep the
    // sample's movement and the previous sample stays the reference. Samples that are not
    // usable (non-finite or zero length) are ignored.
    void handleEvent(const ImuQuat& sample) override;

    // None means sensitivity 2000 without inversion; applies from the next sample.
    void setConfig(std::optional<MouseEventHandlerConfig> config) { config_ = config; }
    const std::optional<MouseEventHandlerConfig>& config() const { return config_; }

    double remainderX() const { return remainderX_; }
    double remainderY() const { return remainderY_; }
    double smoothedYawDelta() const { return smoothedYawDelta_; }
    double smoothedPitchDelta() const { return smoothedPitchDelta_; }
    const std::optional<ImuQuat>& lastQuaternion() const { return lastQuaternion_; }

  private:
    void moveRelative(double dx, double dy);

    CursorFacility* cursor_;
    double remainderX_ = 0;
    double remainderY_ = 0;
    double smoothedYawDelta_ = 0;
    double smoothedPitchDelta_ = 0;
    std::optional<ImuQuat> lastQuaternion_;
    // The last sample's yaw (all round) and pitch (within ±90°), so that a turn past ±90° of
    // yaw keeps its direction (see mouse_handler.cpp).
    double lastYaw_ = 0;
    double lastPitch_ = 0;
    std::optional<MouseEventHandlerConfig> config_;
};

}  // namespace nvx
