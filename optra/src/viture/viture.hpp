#pragma once
// Viture glasses: CRC-16 framed commands on interface 1, orientation reports on interface 0.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/recognise.hpp"

namespace optra::viture {

inline constexpr std::uint16_t kVendorId = 0x35CA;
inline constexpr std::uint8_t kCmdImuStream = 0x15;
inline constexpr std::uint8_t kCmdImuFrequency = 0x18;

struct VitureResponse {
    std::vector<std::uint8_t> payload;
    std::uint16_t command_id = 0;
    bool crc_ok = false;
};

struct Model {
    std::string_view name;
    std::optional<float> pitch_adjustment;
};

Model model_for_product(std::uint16_t product_id);

std::array<std::uint8_t, 65> build_viture_command(std::uint8_t command_id, std::uint8_t data);
// `bytes` is what was read (its size is the count); complaints go to standard error.
std::optional<VitureResponse> parse_response(std::span<const std::uint8_t> read);
// The orientation of a sensor payload; nothing when it is shorter than 12 bytes.
// Prints the identity fallback line for Euler angles that give no usable quaternion.
std::optional<Quaternion> orientation_from_payload(std::span<const std::uint8_t> payload);

DriverResult<GlassesDevicePtr> open_viture(HidContext& hid);

// The USB devices the driver opens, for recognition and the device rules.
inline void add_device_ids(std::vector<DeviceId>& ids) {
    using Kind = records::ArDeviceType::Kind;
    ids.push_back({Kind::Viture, kVendorId, std::nullopt});
}

// The glasses behind one of the family's devices that tells them.
inline Recognised recognised([[maybe_unused]] std::uint16_t product,
                             [[maybe_unused]] const std::optional<std::string>& product_string) {
    using Kind = records::ArDeviceType::Kind;
    return {Kind::Viture, "VITURE", model_for_product(product).name};
}

}  // namespace optra::viture
