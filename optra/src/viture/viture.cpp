#include "viture/viture.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/out.hpp"
#include "text.hpp"

namespace optra::viture {

namespace {

constexpr int kReadTimeoutMs = 250;
constexpr int kMaxReportsPerEvent = 64;
// The largest length field whose checksum range stays inside a 64-byte report.
constexpr std::uint16_t kMaxLengthField = 58;

class VitureDriver final : public GlassesDevice {
  public:
    VitureDriver(HidDevicePtr command, HidDevicePtr sensor, Model model)
        : command_(std::move(command)), sensor_(std::move(sensor)), model_(model) {}

    ~VitureDriver() override {
        base::out::line("Dropping Viture");
        (void)set_imu_enabled(false);
        command_.reset();
        sensor_.reset();
    }

    DriverResult<void> set_imu_enabled(bool on) {
        base::log::debug("optra::viture::viture", "Setting IMU to: {}", on ? "ON" : "OFF");
        auto packet = build_viture_command(kCmdImuStream, on ? 1 : 0);
        if (auto written = command_->write(packet); !written)
            return base::make_unexpected(DriverError::hid(written.error()));
        std::array<std::uint8_t, 64> buffer{};
        auto n = command_->read_timeout(buffer, kReadTimeoutMs);
        if (n && *n > 0) (void)parse_response(std::span<const std::uint8_t>(buffer).first(*n));
        return {};
    }

    DriverResult<void> set_imu_frequency() {
        auto packet = build_viture_command(kCmdImuFrequency, 1);
        if (auto written = command_->write(packet); !written)
            return base::make_unexpected(DriverError::hid(written.error()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::array<std::uint8_t, 64> buffer{};
        auto n = command_->read_timeout(buffer, kReadTimeoutMs);
        if (!n) {
            base::out::line("Failed to read response for IMU frequency command (this may be normal)");
        } else if (*n == 0) {
            base::out::line("No response received for IMU frequency command (this may be normal)");
        } else if (auto response = parse_response(std::span<const std::uint8_t>(buffer).first(*n))) {
            base::out::line("IMU frequency command response: CMD=0x{:02X}, CRC={}", response->command_id,
                            response->crc_ok ? "OK" : "FAIL");
        }
        return {};
    }

    DriverResult<DriverEvent> next_event() override {
        for (int i = 0; i < kMaxReportsPerEvent; ++i) {
            std::array<std::uint8_t, 64> buffer{};
            auto n = sensor_->read_timeout(buffer, kReadTimeoutMs);
            if (!n) return base::make_unexpected(DriverError::hid(n.error()));
            if (*n == 0) {
                base::out::line("IMU data length invalid: 0");
                // Nothing within the time-out: back to the caller, which asks again.
                return Idle{};
            }
            auto response = parse_response(std::span<const std::uint8_t>(buffer).first(*n));
            if (!response) {
                base::out::line("Failed to parse IMU packet");
                continue;
            }
            if (auto q = orientation_from_payload(response->payload)) return *q;
            base::out::line("Failed to parse IMU packet");
        }
        return Idle{};
    }

    std::string_view model_name() const override { return model_.name; }
    std::optional<float> pitch_adjustment() const override { return model_.pitch_adjustment; }

  private:
    HidDevicePtr command_;
    HidDevicePtr sensor_;
    Model model_;
};

HidDevicePtr open_first(HidContext& hid, std::int32_t interface) {
    for (const HidDeviceInfo& info : hid.devices()) {
        if (info.vendor_id != kVendorId || info.interface_number != interface) continue;
        if (auto device = hid.open_path(info)) return std::move(*device);
    }
    return nullptr;
}

}  // namespace

Model model_for_product(std::uint16_t product_id) {
    switch (product_id) {
        case 0x1011:
        case 0x1013:
        case 0x1017: return {"Viture One", 6.0F};
        case 0x1015:
        case 0x101B: return {"Viture One Lite", 6.0F};
        case 0x1019:
        case 0x101D: return {"Viture Pro", 3.0F};
        case 0x1131: return {"Viture Luma", -8.5F};
        case 0x1121:
        case 0x1141: return {"Viture Luma Pro", -8.5F};
        default: return {"Viture", std::nullopt};
    }
}

std::array<std::uint8_t, 65> build_viture_command(std::uint8_t command_id, std::uint8_t data) {
    std::array<std::uint8_t, 65> out{};
    std::span<std::uint8_t> packet = std::span(out).subspan(1);
    packet[0] = 0xFF;
    packet[1] = 0xFE;
    detail::write_le16(packet, 4, 13);
    packet[14] = command_id;
    packet[18] = data;
    detail::write_le16(packet, 2, detail::crc16_xmodem(std::span<const std::uint8_t>(packet).subspan(4, 15)));
    return out;
}

std::optional<VitureResponse> parse_response(std::span<const std::uint8_t> read) {
    const std::size_t n = read.size();
    if (n <= 17) {
        detail::error_line(fmt::format("parse_response: response too short (length {})", n));
        return std::nullopt;
    }
    // The report as the device's 64-byte buffer: what was not read is zero.
    std::array<std::uint8_t, 64> buffer{};
    std::copy_n(read.begin(), std::min(n, buffer.size()), buffer.begin());
    const std::span<const std::uint8_t> bytes(buffer);
    const auto length = detail::read_le<std::uint16_t>(bytes, 4);
    if (length <= 11) {
        detail::error_line(fmt::format("parse_response: payload_len_field {} too small", length));
        return std::nullopt;
    }
    if (length > kMaxLengthField) {
        detail::error_line(fmt::format("parse_response: payload_len_field {} too large", length));
        return std::nullopt;
    }
    const auto command_id = detail::read_le<std::uint16_t>(bytes, 14);
    const std::uint16_t computed = detail::crc16_xmodem(bytes.subspan(4, length + 2U));
    const auto field = detail::read_le<std::uint16_t>(bytes, 2);
    if (computed != field)
        detail::error_line(
            fmt::format("parse_response: CRC mismatch. Expected {:04X}, Got {:04X} for CmdID {:04X}",
                        computed, field, command_id));
    const std::size_t payload_length = length - 12U;
    if (payload_length > 46 || n < payload_length + 18) {
        detail::error_line(
            fmt::format("parse_response: data_len {} inconsistent with total_rsp_len {} or packet size",
                        payload_length, n));
        return std::nullopt;
    }
    VitureResponse response;
    response.payload.assign(bytes.begin() + 18,
                            bytes.begin() + static_cast<std::ptrdiff_t>(18 + payload_length));
    response.command_id = command_id;
    response.crc_ok = computed == field;
    return response;
}

std::optional<Quaternion> orientation_from_payload(std::span<const std::uint8_t> payload) {
    if (payload.size() >= 36) {
        const float q20 = detail::read_f32_be(payload, 20), q24 = detail::read_f32_be(payload, 24),
                    q28 = detail::read_f32_be(payload, 28), q32 = detail::read_f32_be(payload, 32);
        return Quaternion{q32, q24, -q20, -q28};
    }
    if (payload.size() < 12) return std::nullopt;
    float h[3];
    for (std::size_t i = 0; i < 3; ++i) h[i] = detail::read_f32_be(payload, 4 * i) * 0.017453292F * 0.5F;
    const float c0 = std::cos(h[0]), c1 = std::cos(h[1]), c2 = std::cos(h[2]);
    const float s0 = std::sin(h[0]), s1 = std::sin(h[1]), s2 = std::sin(h[2]);
    float a = c0 * c1 * c2 - s0 * s1 * s2;
    float b = c0 * s1 * c2 + s0 * c1 * s2;
    float c = s0 * s1 * c2 + c0 * c1 * s2;
    float d = s0 * c1 * c2 - c0 * s1 * s2;
    const float sum = a * a + b * b + c * c + d * d;
    const float m = std::sqrt(sum);
    if (!(sum >= 0.0F) || m < 0.001F) {
        base::out::line("Invalid quaternion magnitude from Euler angles: {:.6f}, using identity", m);
        a = 1.0F;
        b = c = d = 0.0F;
    } else {
        a /= m;
        b /= m;
        c /= m;
        d /= m;
    }
    return Quaternion{c, d, -a, -b};
}

DriverResult<GlassesDevicePtr> open_viture(HidContext& hid) {
    if (auto ok = hid.check(); !ok) return base::make_unexpected(ok.error());
    HidDevicePtr command = open_first(hid, 1);
    HidDevicePtr sensor = open_first(hid, 0);
    Model model = model_for_product(0);
    for (const HidDeviceInfo& info : hid.devices())
        if (info.vendor_id == kVendorId) {
            model = model_for_product(info.product_id);
            break;
        }
    if (!command || !sensor) return base::make_unexpected(DriverError::not_found());
    auto driver = std::make_unique<VitureDriver>(std::move(command), std::move(sensor), model);
    if (auto on = driver->set_imu_enabled(true); !on) return base::make_unexpected(on.error());
    if (auto frequency = driver->set_imu_frequency(); !frequency)
        return base::make_unexpected(frequency.error());
    return GlassesDevicePtr(std::move(driver));
}

}  // namespace optra::viture
