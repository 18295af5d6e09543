#include "rayneo/rayneo.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "base/out.hpp"
#include "text.hpp"

namespace optra::rayneo {

namespace {

constexpr int kReadTimeoutMs = 250;
constexpr float kPi = 3.1415927F;
// Reports that are not sensor reports, read in one call before it hands back Idle.
constexpr int kMaxSkippedReports = 64;

std::uint64_t wall_clock_us() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    if (ns < 0) return 0;
    const auto total = static_cast<std::uint64_t>(ns);
    return (total / 1'000'000'000ULL) * 1'000'000ULL + (total % 1'000'000'000ULL) / 1000ULL;
}

class RayNeoDriver final : public GlassesDevice {
  public:
    explicit RayNeoDriver(HidDevicePtr device) : device_(std::move(device)) {}

    ~RayNeoDriver() override {
        if (auto sent = send_rayneo_command(2); !sent)
            base::out::line("Error during cleanup: {}", sent.error().display());
    }

    DriverResult<std::optional<std::vector<std::uint8_t>>> send_rayneo_command(std::uint8_t command) {
        const std::array<std::uint8_t, 4> report{0x00, 0x66, command, 0x00};
        if (auto written = device_->write(report); !written) {
            base::out::line("Failed to send command: {}", written.error());
            return base::make_unexpected(DriverError::other("Failed to send command"));
        }
        std::array<std::uint8_t, 64> buffer{};
        auto n = device_->read_timeout(buffer, kReadTimeoutMs);
        if (!n) {
            base::out::line("Failed to read response: {}", n.error());
            return std::optional<std::vector<std::uint8_t>>();
        }
        if (*n <= 1 || buffer[0] != 0 || buffer[1] == 0) return std::optional<std::vector<std::uint8_t>>();
        return std::optional<std::vector<std::uint8_t>>(
            std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n)));
    }

    DriverResult<DriverEvent> next_event() override {
        for (int i = 0; i < kMaxSkippedReports; ++i) {
            std::array<std::uint8_t, 64> buffer{};
            auto n = device_->read_timeout(buffer, kReadTimeoutMs);
            if (!n) return base::make_unexpected(DriverError::other("Failed to read sensor data"));
            if (*n == 0) return base::make_unexpected(DriverError::other("No data received from device"));
            auto sample = decode_sensor_report(std::span<const std::uint8_t>(buffer).first(*n));
            if (!sample) continue;
            const std::uint64_t timestamp = wall_clock_us();
            filters_.filter_accel(sample->accel, timestamp);
            filters_.filter_gyro(sample->gyro, timestamp);
            return ImuWithMagnetometer{timestamp, filters_.accel_output(), filters_.gyro_filtered(),
                                       sample->angles};
        }
        return Idle{};
    }

    std::string_view model_name() const override { return "RayNeo"; }

  private:
    RayNeoFilterState filters_;
    HidDevicePtr device_;
};

}  // namespace

std::optional<RawSample> decode_sensor_report(std::span<const std::uint8_t> report) {
    if (report.size() < 36 || report[1] != 0x65) return std::nullopt;
    auto f = [&](std::size_t offset) { return detail::read_f32_le(report, offset); };
    RawSample sample;
    sample.accel = {f(4), f(8), f(12)};
    const float g0 = f(16), g1 = f(20), g2 = f(24);
    sample.gyro = {(g0 * kPi) / -180.0F, (g2 * kPi) / 180.0F, (g1 * kPi) / 180.0F};
    const float a2 = report.size() >= 40 ? f(36) : 0.0F;
    sample.angles = {f(28) * kPi / 180.0F, f(32) * kPi / 180.0F, a2 * kPi / 180.0F};
    // One value that is not finite would stay in the low-pass filter for good: the report is
    // skipped like any other implausible one.
    for (const Vec3& v : {sample.accel, sample.gyro, sample.angles})
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return std::nullopt;
    return sample;
}

DriverResult<GlassesDevicePtr> open_rayneo(HidContext& hid) {
    if (auto ok = hid.check(); !ok) return base::make_unexpected(ok.error());
    const auto& devices = hid.devices();
    auto found = std::find_if(devices.begin(), devices.end(), [](const HidDeviceInfo& info) {
        return info.vendor_id == kVendorId && info.product_id == kProductId;
    });
    if (found == devices.end()) return base::make_unexpected(DriverError::not_found());
    auto device = hid.open_path(*found);
    if (!device) return base::make_unexpected(device.error());
    if (auto blocking = (*device)->set_nonblocking(false); !blocking)
        return base::make_unexpected(DriverError::hid(blocking.error()));
    auto driver = std::make_unique<RayNeoDriver>(std::move(*device));
    for (std::uint8_t command : {std::uint8_t{0}, std::uint8_t{1}})
        if (auto sent = driver->send_rayneo_command(command); !sent)
            return base::make_unexpected(sent.error());
    return GlassesDevicePtr(std::move(driver));
}

}  // namespace optra::rayneo
