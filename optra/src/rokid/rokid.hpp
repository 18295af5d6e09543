#pragma once
// Rokid Air and Rokid Max: combined, key/proximity and single-sensor input reports.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/recognise.hpp"

namespace optra::rokid {

inline constexpr std::uint16_t kVendorId = 0x04D2;

// Turns reports into events; one report may give several, queued in order.
class ReportDecoder {
  public:
    // A report as read (byte 0 is the report id); shorter reads count as zero-filled to 64 bytes.
    void feed(std::span<const std::uint8_t> report);
    std::optional<DriverEvent> pop();
    bool empty() const { return queue_.empty(); }

  private:
    struct Partial {
        bool present = false;
        Vec3 vector;
        std::uint64_t timestamp = 0;
    };
    void keys(std::uint8_t bits);
    void proximity(std::uint8_t value);

    Partial accel_, gyro_, mag_;
    std::deque<DriverEvent> queue_;
    bool near_far_state_ = false;
    std::uint8_t key_state_ = 0;
};

std::string_view model_for_product_string(const std::optional<std::string>& product_string);

DriverResult<GlassesDevicePtr> open_rokid(HidContext& hid);

// The USB devices the driver opens, for recognition and the device rules.
inline void add_device_ids(std::vector<DeviceId>& ids) {
    using Kind = records::ArDeviceType::Kind;
    ids.push_back({Kind::Rokid, kVendorId, std::nullopt});
}

// The glasses behind one of the family's devices that tells them.
inline Recognised recognised([[maybe_unused]] std::uint16_t product,
                             [[maybe_unused]] const std::optional<std::string>& product_string) {
    using Kind = records::ArDeviceType::Kind;
    return {Kind::Rokid, "Rokid", model_for_product_string(product_string)};
}

}  // namespace optra::rokid
