#pragma once
// Rokid Air and Rokid Max: combined, key/proximity and single-sensor input reports.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "optra/driver.hpp"
#include "optra/hid.hpp"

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

}  // namespace optra::rokid
