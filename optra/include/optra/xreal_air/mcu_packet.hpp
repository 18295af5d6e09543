#pragma once
// XREAL Air control packets: 64 bytes, head 0xFD, CRC-32 over everything from the length on.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "optra/driver.hpp"

namespace optra::xreal_air {

inline constexpr std::uint16_t kVendorId = 0x3318;
inline constexpr std::size_t kMaxMcuData = 42;
inline constexpr std::uint16_t kCmdGetDisplayMode = 0x0007;
inline constexpr std::uint16_t kCmdSetDisplayMode = 0x0008;
inline constexpr std::uint16_t kCmdGetSerial = 0x0015;
inline constexpr std::uint16_t kMsgKey = 0x6C05;

struct McuPacket {
    std::uint16_t command_id = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const McuPacket&) const = default;
};

// The 64 bytes to write; nothing when `data` is longer than 42 bytes.
std::optional<std::array<std::uint8_t, 64>> build_mcu_packet(std::uint16_t command_id,
                                                             std::span<const std::uint8_t> data);
// A received packet: "Malformed packet received" when the head is not 0xFD or the length field
// does not describe 0 to 42 data bytes.
DriverResult<McuPacket> parse_mcu_packet(std::span<const std::uint8_t> bytes);

// Display-mode values on the wire.
std::uint8_t display_mode_value(GlassesDisplayMode mode);
std::optional<GlassesDisplayMode> display_mode_from_value(std::uint8_t value);

}  // namespace optra::xreal_air
