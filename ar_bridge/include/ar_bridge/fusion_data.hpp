#pragma once
// The worker's state for the open glasses: gyroscope integration into a head orientation, the
// glasses' own orientations passed on, the pitch adjustment, and the calibration with its
// per-model file. Lives on the worker thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ar_bridge/calibration_data.hpp"
#include "ar_bridge/fusion_event.hpp"
#include "ar_bridge/quat.hpp"
#include "base/channel.hpp"
#include "base/result.hpp"
#include "lodex/error.hpp"
#include "lodex/persistent.hpp"
#include "optra/driver.hpp"

namespace ar_bridge {

// Wall clock in milliseconds since the UNIX epoch (0 before it). Injected so that tests can
// step through a calibration without waiting.
using WallClock = std::function<std::uint64_t()>;
std::uint64_t system_wall_clock_ms();

inline constexpr std::string_view kFusionTarget = "ar_bridge::fusion_data";
inline constexpr std::uint64_t kCalibrationMs = 5000;
inline constexpr std::size_t kMaxSamples = 100;
// Fewer samples than this leave a bias as it was.
inline constexpr std::size_t kMinSamplesForBias = 50;

class FusionData {
  public:
    // Loads (or creates) the model's calibration file in `data_folder`; a damaged file is moved
    // aside and replaced by the default. The error is that of the second attempt.
    static base::Result<FusionData, lodex::PersistentResourceError> create(
        std::string_view model_name, std::optional<float> pitch_adjustment_degrees,
        base::Sender<FusionEvent> events, const std::filesystem::path& data_folder,
        WallClock clock = system_wall_clock_ms);

    void handle_event(const optra::DriverEvent& event);

    void start_calibration();
    void stop_calibration();
    void reset_calibration();
    bool is_calibrated() const;

    // For tests and the manager's own checks.
    const CalibrationData& calibration() const { return calibration_.get(); }
    const std::filesystem::path& calibration_path() const { return path_; }
    const Quat& orientation() const { return orientation_; }
    const std::optional<Quat>& pitch_adjustment() const { return pitch_adjustment_; }
    bool is_calibrating() const { return calibrating_; }

  private:
    FusionData(lodex::Persistent<CalibrationData> calibration, std::filesystem::path path,
               base::Sender<FusionEvent> events, WallClock clock)
        : calibration_(std::move(calibration)),
          path_(std::move(path)),
          events_(std::move(events)),
          clock_(std::move(clock)) {}

    void handle_imu(std::uint64_t timestamp, const optra::Vec3& accel, const optra::Vec3& gyro,
                    const optra::Vec3* mag);
    void handle_orientation(const Quat& given, bool collect);
    void update_calibration_progress();
    lodex::Persistent<CalibrationData>::Result complete_calibration();
    void clear_vector_samples();
    // UpdateImu and CalibrationProgress: dropped silently when the scene has gone.
    void send_quiet(FusionEvent event);
    // CalibrationStarted and Calibrated: a closed queue is logged.
    void send_event(FusionEvent event);
    Quat adjusted(const Quat& q) const { return pitch_adjustment_ ? q * *pitch_adjustment_ : q; }

    lodex::Persistent<CalibrationData> calibration_;
    std::filesystem::path path_;
    base::Sender<FusionEvent> events_;
    WallClock clock_;
    std::optional<Quat> pitch_adjustment_;
    std::optional<std::uint64_t> last_timestamp_;
    std::optional<std::uint64_t> calibration_start_;
    Quat orientation_;
    std::deque<Vec3f> gyro_samples_;
    std::deque<Vec3f> accel_samples_;
    std::deque<Vec3f> mag_samples_;
    std::deque<Quat> quat_samples_;
    bool calibrating_ = false;
};

}  // namespace ar_bridge
