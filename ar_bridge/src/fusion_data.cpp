#include "ar_bridge/fusion_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>

#include "base/log.hpp"
#include "base/out.hpp"
#include "common_qov/persistent_init.hpp"
#include "jsonio/numbers.hpp"

namespace ar_bridge {

namespace {

constexpr float kDegreesToRadians = 0.017453292F;
// The lengths of a glasses' quaternion that are still taken for a rotation.
constexpr double kMinQuaternionNorm = 0.5;
constexpr double kMaxQuaternionNorm = 2.0;

template <class T>
void keep_newest(std::deque<T>& samples, T value) {
    samples.push_back(std::move(value));
    while (samples.size() > kMaxSamples) samples.pop_front();
}

// Per-component mean; nullopt when the mean is not finite, which must never reach the file.
template <std::size_t N, class Get>
std::optional<std::array<float, N>> mean_of(std::size_t count, Get&& component_sum) {
    std::array<float, N> mean{};
    for (std::size_t i = 0; i < N; ++i) {
        mean[i] = component_sum(i) / static_cast<float>(count);
        if (!std::isfinite(mean[i])) return std::nullopt;
    }
    return mean;
}

std::optional<Vec3f> mean_vec(const std::deque<Vec3f>& samples) {
    return mean_of<3>(samples.size(), [&](std::size_t i) {
        float sum = 0.0F;
        for (const auto& s : samples) sum += s[i];
        return sum;
    });
}

std::optional<Quat4f> mean_quat(const std::deque<Quat>& samples) {
    return mean_of<4>(samples.size(), [&](std::size_t i) {
        float sum = 0.0F;
        for (const auto& q : samples) sum += i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w;
        return sum;
    });
}

// "[[x, y, z]]": a one-column matrix, as the calibration records show a vector bias.
std::string vec_text(const Vec3f& v) {
    std::string out = "[[";
    for (std::size_t i = 0; i < 3; ++i) {
        if (i) out.append(", ");
        jsonio::append_text(out, v[i]);
    }
    out.append("]]");
    return out;
}

std::string quat_text(const Quat4f& q) {
    std::string out = "Quat(";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) out.append(", ");
        jsonio::append_text(out, q[i]);
    }
    out.push_back(')');
    return out;
}

}  // namespace

std::uint64_t system_wall_clock_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

base::Result<FusionData, lodex::PersistentResourceError> FusionData::create(
    std::string_view model_name, std::optional<float> pitch_adjustment_degrees,
    base::Sender<FusionEvent> events, const std::filesystem::path& data_folder, WallClock clock) {
    const std::string name = calibration_resource_name(model_name);
    std::filesystem::path path = data_folder / (name + ".json");
    auto calibration = common_qov::try_init_persistent_at(name, path, CalibrationData{});
    if (!calibration) return base::make_unexpected(std::move(calibration.error()));

    FusionData fusion(std::move(*calibration), std::move(path), std::move(events), std::move(clock));
    if (pitch_adjustment_degrees) {
        const float p = *pitch_adjustment_degrees;
        fusion.pitch_adjustment_ = quat_x(p * kDegreesToRadians * 0.5F);
        base::log::info(kFusionTarget, "Pitch adjustment for {}: {}", model_key(model_name), p);
    }
    return fusion;
}

void FusionData::handle_event(const optra::DriverEvent& event) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, optra::Imu>) {
                handle_imu(e.timestamp, e.accel, e.gyro, nullptr);
            } else if constexpr (std::is_same_v<E, optra::ImuWithMagnetometer>) {
                handle_imu(e.timestamp, e.accel, e.gyro, &e.mag);
            } else if constexpr (std::is_same_v<E, optra::EulerAngles>) {
                const auto& a = e.angles;
                handle_orientation(quat_y(a.x / 2.0F) * quat_x(a.y / 2.0F) * quat_z(a.z / 2.0F), false);
            } else if constexpr (std::is_same_v<E, optra::Quaternion>) {
                handle_orientation(Quat{e.x, e.y, e.z, e.w}, true);
            }
            // Keys, proximity, light, MCU messages and idle reads turn nothing.
        },
        event);
}

void FusionData::handle_imu(std::uint64_t timestamp, const optra::Vec3& accel, const optra::Vec3& gyro,
                            const optra::Vec3* mag) {
    if (last_timestamp_) {
        const std::uint64_t last = *last_timestamp_;
        const float dt = timestamp > last ? static_cast<float>(timestamp - last) / 1'000'000.0F : 0.01F;
        if (dt > 0.0F && dt < 0.1F) {
            const Vec3f& bias = calibration_.get().gyro_bias;
            const float alpha = -(gyro.x - bias[0]) * dt * 0.5F;
            const float beta = (gyro.y - bias[1]) * dt * 0.5F;
            const float gamma = (gyro.z - bias[2]) * dt * 0.5F;
            // The glasses' x rate turns about the scene's X axis reversed, y about Z, z about Y.
            const Quat delta = quat_x(alpha) * quat_z(beta) * quat_y(gamma);
            const Quat next = (orientation_ * delta).normalized();
            if (!next.is_nan()) {
                orientation_ = next;
                send_quiet(UpdateImu{adjusted(next)});
            }
        }
    }
    last_timestamp_ = timestamp;

    if (calibrating_) {
        keep_newest(gyro_samples_, Vec3f{gyro.x, gyro.y, gyro.z});
        keep_newest(accel_samples_, Vec3f{accel.x, accel.y, accel.z});
        if (mag) keep_newest(mag_samples_, Vec3f{mag->x, mag->y, mag->z});
        update_calibration_progress();
    }
}

void FusionData::handle_orientation(const Quat& given, bool collect) {
    // An orientation that is not finite would turn the scene's camera into NaN, and one far from
    // unit length (a zero quaternion from a sender) is no rotation at all: a recenter on it would
    // freeze the camera. Both are refused here; the others are taken at unit length.
    if (!given.is_finite()) return;
    const double norm = std::sqrt(double{given.x} * given.x + double{given.y} * given.y +
                                  double{given.z} * given.z + double{given.w} * given.w);
    if (!(norm >= kMinQuaternionNorm && norm <= kMaxQuaternionNorm)) return;
    const Quat q{static_cast<float>(given.x / norm), static_cast<float>(given.y / norm),
                 static_cast<float>(given.z / norm), static_cast<float>(given.w / norm)};
    send_quiet(UpdateImu{adjusted(q)});
    if (collect && calibrating_) {
        keep_newest(quat_samples_, q);
        update_calibration_progress();
    }
}

void FusionData::start_calibration() {
    send_event(CalibrationStarted{true});
    calibrating_ = true;
    calibration_start_ = clock_();
    clear_vector_samples();
}

void FusionData::stop_calibration() {
    calibrating_ = false;
    calibration_start_.reset();
    send_event(CalibrationStarted{false});
}

void FusionData::update_calibration_progress() {
    float progress = 0.0F;
    if (calibration_start_) {
        // Unsigned on purpose: a clock that went back reads as long past the window.
        const std::uint64_t elapsed = clock_() - *calibration_start_;
        progress = std::min(static_cast<float>(elapsed) / 5000.0F, 1.0F);
    }
    send_quiet(CalibrationProgress{progress});

    if (!calibration_start_ || !calibrating_) return;
    const std::uint64_t elapsed = clock_() - *calibration_start_;
    if (elapsed < kCalibrationMs) return;
    base::out::line("Calibration auto-completing after {}ms", elapsed);
    if (auto saved = complete_calibration(); !saved)
        base::log::error(kFusionTarget, "Error updating calibration data: {}", saved.error().debug());
    clear_vector_samples();
    calibrating_ = false;
    calibration_start_.reset();
    send_event(CalibrationStarted{false});
    send_event(Calibrated{true});
}

lodex::Persistent<CalibrationData>::Result FusionData::complete_calibration() {
    CalibrationData& data = calibration_.get_mut();
    if (gyro_samples_.size() >= kMinSamplesForBias)
        if (auto mean = mean_vec(gyro_samples_)) data.gyro_bias = *mean;
    if (accel_samples_.size() >= kMinSamplesForBias)
        if (auto mean = mean_vec(accel_samples_)) data.accel_bias = *mean;
    if (mag_samples_.size() >= kMinSamplesForBias)
        if (auto mean = mean_vec(mag_samples_)) data.mag_bias = *mean;
    if (quat_samples_.size() >= kMinSamplesForBias)
        if (auto mean = mean_quat(quat_samples_)) data.quat_bias = *mean;

    base::log::info(kFusionTarget, "Calibration complete");
    base::log::info(kFusionTarget, "Gyro bias: {}", vec_text(data.gyro_bias));
    base::log::info(kFusionTarget, "Accel bias: {}", vec_text(data.accel_bias));
    base::log::info(kFusionTarget, "Mag bias: {}", vec_text(data.mag_bias));
    base::log::info(kFusionTarget, "Quat bias: {}", quat_text(data.quat_bias));
    return calibration_.save();
}

void FusionData::reset_calibration() {
    auto saved = calibration_.update([](CalibrationData& data) {
        data.gyro_bias = {0.0F, 0.0F, 0.0F};
        data.accel_bias = {0.0F, 0.0F, 0.0F};
        data.mag_bias = {0.0F, 0.0F, 0.0F};
        // Also the quaternion bias, or the next start would count the glasses as calibrated.
        data.quat_bias = {0.0F, 0.0F, 0.0F, 1.0F};
    });
    if (!saved)
        base::log::error(kFusionTarget, "Error resetting calibration data: {}", saved.error().debug());
    send_event(Calibrated{false});
    clear_vector_samples();
    calibrating_ = false;
    calibration_start_.reset();
}

bool FusionData::is_calibrated() const {
    const CalibrationData& data = calibration_.get();
    // `!=` is true for NaN, which counts as calibrated.
    for (float v : data.gyro_bias)
        if (v != 0.0F) return true;
    for (float v : data.accel_bias)
        if (v != 0.0F) return true;
    const Quat4f identity{0.0F, 0.0F, 0.0F, 1.0F};
    for (std::size_t i = 0; i < 4; ++i)
        if (data.quat_bias[i] != identity[i]) return true;
    return false;
}

void FusionData::clear_vector_samples() {
    gyro_samples_.clear();
    accel_samples_.clear();
    mag_samples_.clear();
}

void FusionData::send_quiet(FusionEvent event) {
    (void)events_.send(std::move(event));
}

void FusionData::send_event(FusionEvent event) {
    if (!events_.send(std::move(event)))
        base::log::error(kFusionTarget, "Error sending event: {}", kSendErrorText);
}

}  // namespace ar_bridge
