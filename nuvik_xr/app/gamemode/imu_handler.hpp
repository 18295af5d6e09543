#pragma once
// What every game-mode handler shares: the orientation sample, its Euler angles, and the one
// operation through which game mode hands each sample to the running handlers.
namespace nvx {

// The glasses' orientation, widened from the library's 32-bit values; need not be unit length.
struct ImuQuat {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;
    bool operator==(const ImuQuat&) const = default;
};

// Degrees.
struct EulerDegrees {
    double pitch = 0;
    double roll = 0;
    double yaw = 0;
    bool operator==(const EulerDegrees&) const = default;
};

// XYZ angles of the sample's rotation matrix; yaw lies in [-90, 90], and at the pole
// (|yaw| = 90, or a matrix term that is not a number) pitch is 0 and roll takes the rest.
EulerDegrees toEulerDegreesXYZ(const ImuQuat& sample);

// True when all four components are finite and the sample is not of zero length.
bool isUsableSample(const ImuQuat& sample);

class ImuHandler {
  public:
    virtual ~ImuHandler() = default;
    // May throw (the mouse handler does when the cursor cannot be read or moved).
    virtual void handleEvent(const ImuQuat& sample) = 0;
};

}  // namespace nvx
