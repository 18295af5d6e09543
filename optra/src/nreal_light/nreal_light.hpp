#pragma once
// Nreal Light: a text-protocol MCU (keys, proximity, light, display) and a sensor hub (IMU).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/recognise.hpp"

namespace optra::nreal_light {

inline constexpr std::uint16_t kMcuVendorId = 0x0486;
inline constexpr std::uint16_t kMcuProductId = 0x573C;
inline constexpr std::uint16_t kHubVendorId = 0x05A9;
inline constexpr std::uint16_t kHubProductId = 0x0680;
inline constexpr std::size_t kMaxMcuData = 45;

struct NrealMcuPacket {
    std::uint8_t category = 0;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const NrealMcuPacket&) const = default;
};

struct Biases {
    Vec3 gyro;
    Vec3 accel;
};

std::optional<std::array<std::uint8_t, 64>> serialize_mcu_packet(const NrealMcuPacket& packet);
// A received report: Other("Malformed packet received") when its framing or fields are broken.
DriverResult<NrealMcuPacket> parse_mcu_packet(std::span<const std::uint8_t> report);
// The event of a category '5' packet, nothing for packets that are not events.
DriverResult<std::optional<DriverEvent>> mcu_event(const NrealMcuPacket& packet);
DriverResult<std::uint16_t> parse_ambient_light(std::span<const std::uint8_t> data);
// The biases of the configuration text gathered from the sensor hub.
DriverResult<Biases> biases_from_config(std::span<const std::uint8_t> config);
// One IMU report of the sensor hub; nothing when byte 0 is not 1 or it is too short.
std::optional<Imu> decode_imu_report(std::span<const std::uint8_t> report, const Biases& biases);

using Clock = std::function<std::chrono::steady_clock::time_point()>;

DriverResult<GlassesDevicePtr> open_nreal_light(HidContext& hid, Clock clock = {});

// The USB devices the driver opens, for recognition and the device rules.
inline void add_device_ids(std::vector<DeviceId>& ids) {
    using Kind = records::ArDeviceType::Kind;
    ids.push_back({Kind::Nreal, kMcuVendorId, kMcuProductId});
    ids.push_back({Kind::Nreal, kHubVendorId, kHubProductId, false});
}

// The glasses behind one of the family's devices that tells them.
inline Recognised recognised([[maybe_unused]] std::uint16_t product,
                             [[maybe_unused]] const std::optional<std::string>& product_string) {
    using Kind = records::ArDeviceType::Kind;
    return {Kind::Nreal, "Nreal", "Nreal Light"};
}

}  // namespace optra::nreal_light
