#include "gamemode/mouse_handler.hpp"

#include <algorithm>
#include <cmath>

namespace nvx {

namespace {

struct Angles {
    EulerDegrees euler;
    double r02 = 0;  // sin(yaw); NaN when the sample's matrix has no number there
};

Angles decompose(const ImuQuat& q) {
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double a = 2.0 / (x * x + y * y + z * z + w * w);
    const double r00 = 1 - a * (y * y + z * z), r01 = a * (x * y - w * z), r02 = a * (x * z + w * y);
    const double r11 = 1 - a * (x * x + z * z), r12 = a * (y * z - w * x);
    const double r21 = a * (y * z + w * x), r22 = 1 - a * (x * x + y * y);
    auto deg = [](double v) { return v * 180.0 / 3.14159265358979323846; };
    Angles out;
    out.r02 = r02;
    if (r02 > -1 && r02 < 1) {
        out.euler = {-deg(std::atan2(r12, r22)), -deg(std::atan2(r01, r00)), deg(std::asin(r02))};
    } else if (r02 <= -1) {
        out.euler = {0, -deg(std::atan2(r21, r11)), -90};
    } else {  // r02 >= 1, or not a number
        out.euler = {0, -deg(std::atan2(r21, r11)), 90};
    }
    return out;
}

// A change of angle the short way round: once into [-180, 180] for values within one turn.
double wrapOnce(double d) {
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

double normalise(double angle) {
    angle = std::fmod(angle, 360.0);
    if (angle > 180) angle -= 360;
    if (angle <= -180) angle += 360;
    return angle;
}

// Within this of the pole (|yaw| = 90°) pitch cannot be told from roll: about 0.01°.
constexpr double kPoleSine = 0.99999998476912904932;  // cos(0.01°)

struct YawPitch {
    double yaw;
    double pitch;
};

// The head's yaw and pitch with yaw all the way round and pitch within ±90°. Every orientation
// has two XYZ angle sets, (p, y, r) and (p + 180, 180 - y, r + 180); the plain conversion keeps
// |y| <= 90, so a head turning past 90° would see its yaw turn back and its pitch leap by 180°
// (and, upside down in that reading, later turns would move the cursor the wrong way). A head
// is never upside down, so the set with |pitch| <= 90 is the one meant; yaw then crosses ±180,
// which the delta's wrap handles. Near yaw ±90 pitch cannot be told from roll: it stays put.
YawPitch headYawPitch(const Angles& angles, double lastPitch) {
    const double p = angles.euler.pitch, y = angles.euler.yaw;
    if (!(std::abs(angles.r02) < kPoleSine)) return {angles.r02 < 0 ? -90.0 : 90.0, lastPitch};
    if (std::abs(p) <= 90) return {y, p};
    return {normalise(180.0 - y), normalise(p + 180.0)};
}

double deadZone(double pixels) {
    return std::isfinite(pixels) && std::abs(pixels) >= 0.5 ? pixels : 0.0;
}

// Whole pixels, halves away from zero; far beyond any screen is clamped rather than overflowed.
double wholePixels(double value) {
    return std::round(std::clamp(value, -1e9, 1e9));
}

}  // namespace

EulerDegrees toEulerDegreesXYZ(const ImuQuat& sample) {
    return decompose(sample).euler;
}

bool isUsableSample(const ImuQuat& sample) {
    if (!std::isfinite(sample.x) || !std::isfinite(sample.y) || !std::isfinite(sample.z) ||
        !std::isfinite(sample.w))
        return false;
    const double norm = sample.x * sample.x + sample.y * sample.y + sample.z * sample.z + sample.w * sample.w;
    return std::isfinite(norm) && norm > 0;
}

void MouseHandler::handleEvent(const ImuQuat& sample) {
    // A sample without a rotation in it moves nothing and is not a reference for the next.
    if (!isUsableSample(sample)) return;
    Angles angles = decompose(sample);
    if (!lastQuaternion_) {
        lastQuaternion_ = sample;
        YawPitch first = headYawPitch(angles, 0);
        lastYaw_ = first.yaw;
        lastPitch_ = first.pitch;
        return;
    }

    YawPitch now = headYawPitch(angles, lastPitch_);
    double dYaw = wrapOnce(now.yaw - lastYaw_);
    double dPitch = wrapOnce(now.pitch - lastPitch_);

    smoothedYawDelta_ = 0.2 * dYaw + 0.8 * smoothedYawDelta_;
    smoothedPitchDelta_ = 0.2 * dPitch + 0.8 * smoothedPitchDelta_;

    double s = config_ ? config_->sensitivity : 2000.0;
    if (!std::isfinite(s)) s = 0;  // never reached through the editors or the stored record
    double mx = -smoothedYawDelta_ * 0.017453292519943295 * s;
    double my = -smoothedPitchDelta_ * 0.017453292519943295 * s;
    // Dropped, not saved up: very slow turns do not move the cursor.
    mx = deadZone(mx);
    my = deadZone(my);

    remainderX_ += mx;
    remainderY_ += my;
    double ix = wholePixels(remainderX_);
    double iy = wholePixels(remainderY_);
    if (ix != 0 || iy != 0) {
        if (config_ && config_->invert)
            moveRelative(-ix, -iy);
        else
            moveRelative(ix, iy);
        remainderX_ -= ix;
        remainderY_ -= iy;
    }
    lastQuaternion_ = sample;
    lastYaw_ = now.yaw;
    lastPitch_ = now.pitch;
}

void MouseHandler::moveRelative(double dx, double dy) {
    CursorPoint at = cursor_->getPosition();
    cursor_->moveTo({at.x + dx, at.y + dy});
}

}  // namespace nvx
