#include "rokid/rokid.hpp"

#include <algorithm>
#include <array>

#include "text.hpp"

namespace optra::rokid {

namespace {

constexpr int kReadTimeoutMs = 250;
// Reports in one call that give no event before it hands back Idle.
constexpr int kMaxReportsPerEvent = 64;

Vec3 mapped(Vec3 v) {
    return {-v.x, v.z, v.y};
}

Vec3 vec_at(std::span<const std::uint8_t> r, std::size_t offset) {
    return {detail::read_f32_le(r, offset), detail::read_f32_le(r, offset + 4),
            detail::read_f32_le(r, offset + 8)};
}

class RokidDriver final : public GlassesDevice {
  public:
    RokidDriver(HidDevicePtr device, std::string_view model) : device_(std::move(device)), model_(model) {}

    DriverResult<DriverEvent> next_event() override {
        for (int i = 0; i < kMaxReportsPerEvent; ++i) {
            if (auto event = decoder_.pop()) return *event;
            std::array<std::uint8_t, 64> buffer{};
            auto n = device_->read_timeout(buffer, kReadTimeoutMs);
            if (!n) return base::make_unexpected(DriverError::hid(n.error()));
            // Nothing within the time-out: back to the caller, which asks again.
            if (*n == 0) return Idle{};
            decoder_.feed(std::span<const std::uint8_t>(buffer).first(*n));
        }
        if (auto event = decoder_.pop()) return *event;
        return Idle{};
    }

    DriverResult<std::string> serial_number() override { return std::string("Rokid"); }
    DriverResult<void> set_display_mode(GlassesDisplayMode /*mode*/) override {
        return base::make_unexpected(DriverError::not_implemented());
    }
    std::string_view model_name() const override { return model_; }

  private:
    ReportDecoder decoder_;
    HidDevicePtr device_;
    std::string_view model_;
};

}  // namespace

void ReportDecoder::keys(std::uint8_t bits) {
    for (std::uint8_t i = 0; i < 8; ++i) {
        const auto mask = static_cast<std::uint8_t>(1U << i);
        if ((bits & mask) != 0 && (key_state_ & mask) == 0) queue_.push_back(Key{i});
    }
    key_state_ = bits;
}

void ReportDecoder::proximity(std::uint8_t value) {
    const bool far = value != 0;
    if (far == near_far_state_) return;
    near_far_state_ = far;
    if (far)
        queue_.push_back(ProximityFar{});
    else
        queue_.push_back(ProximityNear{});
}

void ReportDecoder::feed(std::span<const std::uint8_t> report) {
    std::array<std::uint8_t, 64> r{};
    std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
    const std::span<const std::uint8_t> bytes(r);
    switch (r[0]) {
        case 0x11: {
            ImuWithMagnetometer event;
            event.timestamp = detail::read_le<std::uint64_t>(bytes, 1) / 1000;
            event.accel = mapped(vec_at(bytes, 9));
            event.gyro = mapped(vec_at(bytes, 21));
            event.mag = vec_at(bytes, 33);
            queue_.push_back(event);
            keys(r[45]);
            proximity(r[46]);
            break;
        }
        case 0x02:
            keys(r[47]);
            proximity(r[51]);
            break;
        case 0x04: {
            Partial* target = r[1] == 1 ? &accel_ : r[1] == 2 ? &gyro_ : r[1] == 3 ? &mag_ : nullptr;
            if (target != nullptr) {
                target->present = true;
                target->vector = vec_at(bytes, 21);
                target->timestamp = detail::read_le<std::uint64_t>(bytes, 9);
            }
            if (accel_.present && gyro_.present && mag_.present) {
                if (accel_.timestamp != gyro_.timestamp) break;
                accel_.present = gyro_.present = mag_.present = false;
                if (mag_.timestamp == accel_.timestamp)
                    queue_.push_back(ImuWithMagnetometer{accel_.timestamp, mapped(accel_.vector),
                                                         mapped(gyro_.vector), mag_.vector});
                else
                    queue_.push_back(Imu{accel_.timestamp, mapped(accel_.vector), mapped(gyro_.vector)});
            } else if (accel_.present && gyro_.present && accel_.timestamp == gyro_.timestamp) {
                accel_.present = gyro_.present = false;
                queue_.push_back(Imu{accel_.timestamp, mapped(accel_.vector), mapped(gyro_.vector)});
            }
            break;
        }
        default: break;
    }
}

std::optional<DriverEvent> ReportDecoder::pop() {
    if (queue_.empty()) return std::nullopt;
    DriverEvent event = queue_.front();
    queue_.pop_front();
    return event;
}

std::string_view model_for_product_string(const std::optional<std::string>& product_string) {
    if (product_string && product_string->find("Max") != std::string::npos) return "Rokid Max";
    return "Rokid Air";
}

DriverResult<GlassesDevicePtr> open_rokid(HidContext& hid) {
    if (auto ok = hid.check(); !ok) return base::make_unexpected(ok.error());
    const auto& devices = hid.devices();
    auto found = std::find_if(devices.begin(), devices.end(),
                              [](const HidDeviceInfo& info) { return info.vendor_id == kVendorId; });
    if (found == devices.end()) return base::make_unexpected(DriverError::not_found());
    auto device = hid.open_path(*found);
    if (!device) return base::make_unexpected(device.error());
    if (auto nonblocking = (*device)->set_nonblocking(true); !nonblocking)
        return base::make_unexpected(DriverError::hid(nonblocking.error()));
    return GlassesDevicePtr(
        std::make_unique<RokidDriver>(std::move(*device), model_for_product_string(found->product_string)));
}

}  // namespace optra::rokid
