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
    explicit MouseHandler(CursorFacility& cursor) : _cursor(&cursor) {}

    // Throws CursorError when the cursor cannot be read or moved; the remainders then keep the
    // sample's movement and the previous sample stays the reference. Samples that are not
    // usable (non-finite or zero length) are ignored.
    void handleEvent(const ImuQuat& sample) override;

    // None means sensitivity 2000 without inversion; applies from the next sample.
    void setConfig(std::optional<MouseEventHandlerConfig> config) { _config = config; }
    const std::optional<MouseEventHandlerConfig>& config() const { return _config; }

    double remainderX() const { return _remainderX; }
    double remainderY() const { return _remainderY; }
    double smoothedYawDelta() const { return _smoothedYawDelta; }
    double smoothedPitchDelta() const { return _smoothedPitchDelta; }
    const std::optional<ImuQuat>& lastQuaternion() const { return _lastQuaternion; }

  private:
    void _moveRelative(double dx, double dy);

    CursorFacility* _cursor;
    double _remainderX = 0;
    double _remainderY = 0;
    double _smoothedYawDelta = 0;
    double _smoothedPitchDelta = 0;
    std::optional<ImuQuat> _lastQuaternion;
    // The last sample's yaw (all round) and pitch (within ±90°), so that a turn past ±90° of
    // yaw keeps its direction (see mouse_handler.cpp).
    double _lastYaw = 0;
    double _lastPitch = 0;
    std::optional<MouseEventHandlerConfig> _config;
};

}  // namespace nvx
