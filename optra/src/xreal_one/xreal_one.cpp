#include "xreal_one/xreal_one.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/out.hpp"
#include "net.hpp"
#include "text.hpp"

namespace optra::xreal_one {

namespace {

constexpr std::array<std::uint8_t, 6> kMarker{0x28, 0x36, 0x00, 0x00, 0x00, 0x80};
constexpr std::array<std::uint8_t, 6> kSignature{0x00, 0x40, 0x1F, 0x00, 0x00, 0x40};
constexpr auto kConnectTimeout = std::chrono::milliseconds(2000);
constexpr auto kReceiveTimeout = std::chrono::milliseconds(2000);
constexpr int kMaxReceivesPerEvent = 64;

bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::span<const std::uint8_t> pattern) {
    return offset + pattern.size() <= bytes.size() &&
           std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

class XrealOneDriver final : public GlassesDevice {
  public:
    XrealOneDriver(net::TcpStream stream, Model model) : stream_(std::move(stream)), model_(model) {}

    DriverResult<DriverEvent> next_event() override {
        for (int i = 0; i < kMaxReceivesPerEvent; ++i) {
            if (auto imu = packets_.next()) return *imu;
            std::array<std::uint8_t, 4096> buffer{};
            auto n = stream_.receive(buffer, kReceiveTimeout);
            if (!n) {
                base::out::line("Error reading glasses event: {}", DriverError::io(n.error()).display());
                return base::make_unexpected(DriverError::io(n.error()));
            }
            if (*n == 0) {
                base::out::line("Connection closed");
                return base::make_unexpected(
                    DriverError::io(net::custom_error(IoError::Kind::UnexpectedEof, "Connection closed")));
            }
            packets_.append(std::span<const std::uint8_t>(buffer).first(*n));
        }
        if (auto imu = packets_.next()) return *imu;
        // A stream of bytes that holds no good packet: back to the caller, which asks again.
        return Idle{};
    }

    std::string_view model_name() const override { return model_.name; }
    std::optional<float> pitch_adjustment() const override {
        return model_.pro ? std::optional<float>(-35.0F) : std::nullopt;
    }

  private:
    PacketStream packets_;
    net::TcpStream stream_;
    Model model_;
};

}  // namespace

std::optional<std::string_view> implausibility(float g0, float g1, float g2, float a0, float a1, float a2) {
    const float values[] = {g0, g1, g2, a0, a1, a2};
    if (std::any_of(std::begin(values), std::end(values), [](float v) { return std::isnan(v); }))
        return "NaN values in sensor data";
    if (std::any_of(std::begin(values), std::end(values), [](float v) { return std::isinf(v); }))
        return "Infinite values in sensor data";
    if (std::fabs(g0) > 1000.0F || std::fabs(g1) > 1000.0F || std::fabs(g2) > 1000.0F)
        return "Extreme gyroscope values detected";
    if (std::fabs(a0) > 100.0F || std::fabs(a1) > 100.0F || std::fabs(a2) > 100.0F)
        return "Extreme accelerometer values detected";
    const float gyro = std::sqrt(g0 * g0 + g1 * g1 + g2 * g2);
    const float accel = std::sqrt(a0 * a0 + a1 * a1 + a2 * a2);
    if (gyro < 0.000001F && accel < 0.000001F) return "Suspicious zero sensor data";
    if (accel < 5.0F || accel > 15.0F) return "Unreasonable accelerometer magnitude";
    return std::nullopt;
}

void PacketStream::append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Imu> PacketStream::next() {
    while (buffer_.size() >= kMarker.size()) {
        std::size_t start = buffer_.size();
        for (std::size_t i = 0; i + kMarker.size() <= buffer_.size(); ++i)
            if (has_at(buffer_, i, kMarker)) {
                start = i;
                break;
            }
        if (start == buffer_.size()) {
            // No marker anywhere: only its last five bytes can still begin one.
            buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(kMarker.size() - 1));
            return std::nullopt;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
        if (buffer_.size() < kPacketSize) return std::nullopt;
        std::span<const std::uint8_t> packet(buffer_.data(), kPacketSize);
        bool signed_packet = false;
        for (std::size_t i = 0; i <= kPacketSize - kSignature.size(); ++i)
            if (has_at(packet, i, kSignature)) {
                signed_packet = true;
                break;
            }
        const float g0 = detail::read_f32_le(packet, 34), g1 = detail::read_f32_le(packet, 38),
                    g2 = detail::read_f32_le(packet, 42);
        const float a0 = detail::read_f32_le(packet, 46), a1 = detail::read_f32_le(packet, 50),
                    a2 = detail::read_f32_le(packet, 54);
        if (!signed_packet || implausibility(g0, g1, g2, a0, a1, a2)) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(kMarker.size()));
            continue;
        }
        Imu imu;
        imu.timestamp = detail::read_le<std::uint64_t>(packet, 14) / 1000;
        imu.accel = {-a0, -a2, -a1};
        imu.gyro = {-g0, -g2, -g1};
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(kPacketSize));
        return imu;
    }
    return std::nullopt;
}

std::optional<Model> model_for_product(std::uint16_t product_id) {
    for (const Product& product : kProducts)
        if (product.product_id == product_id) return product.model;
    return std::nullopt;
}

DriverResult<GlassesDevicePtr> open_xreal_one(HidContext& hid) {
    if (auto ok = hid.check(); !ok) return base::make_unexpected(ok.error());
    const auto& devices = hid.devices();
    auto first = std::find_if(devices.begin(), devices.end(),
                              [](const HidDeviceInfo& info) { return info.vendor_id == kVendorId; });
    if (first == devices.end()) return base::make_unexpected(DriverError::not_found());
    auto model = model_for_product(first->product_id);
    if (!model) return base::make_unexpected(DriverError::not_found());
    auto endpoints = net::resolve(std::string(kEndpoint));
    if (!endpoints) return base::make_unexpected(DriverError::io(endpoints.error()));
    auto stream = net::TcpStream::connect(*endpoints, kConnectTimeout);
    if (!stream) return base::make_unexpected(DriverError::io(stream.error()));
    return GlassesDevicePtr(std::make_unique<XrealOneDriver>(std::move(*stream), *model));
}

}  // namespace optra::xreal_one
