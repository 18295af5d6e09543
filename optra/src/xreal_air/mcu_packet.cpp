#include "xreal_air/xreal_air.hpp"

#include "text.hpp"

namespace optra::xreal_air {

std::optional<std::array<std::uint8_t, 64>> build_mcu_packet(std::uint16_t command_id,
                                                             std::span<const std::uint8_t> data) {
    if (data.size() > kMaxMcuData) return std::nullopt;
    std::array<std::uint8_t, 64> packet{};
    packet[0] = 0xFD;
    detail::write_le16(packet, 5, static_cast<std::uint16_t>(data.size() + 17));
    packet[7] = 0x37;
    packet[8] = 0x13;
    detail::write_le16(packet, 15, command_id);
    for (std::size_t i = 0; i < data.size(); ++i) packet[22 + i] = data[i];
    std::uint32_t crc = detail::crc32(std::span<const std::uint8_t>(packet).subspan(5, 17 + data.size()));
    detail::write_le32(packet, 1, crc);
    return packet;
}

DriverResult<McuPacket> parse_mcu_packet(std::span<const std::uint8_t> bytes) {
    auto malformed = [] { return base::make_unexpected(DriverError::other("Malformed packet received")); };
    if (bytes.empty() || bytes[0] != 0xFD) return malformed();
    auto length = detail::read_le<std::uint16_t>(bytes, 5);
    if (length < 17 || length > 17 + kMaxMcuData) return malformed();
    std::size_t n = length - 17U;
    if (bytes.size() < 22 + n) return malformed();
    McuPacket packet;
    packet.command_id = detail::read_le<std::uint16_t>(bytes, 15);
    packet.data.assign(bytes.begin() + 22, bytes.begin() + static_cast<std::ptrdiff_t>(22 + n));
    return packet;
}

std::uint8_t display_mode_value(GlassesDisplayMode mode) {
    switch (mode) {
        case GlassesDisplayMode::Mode0: return 1;
        case GlassesDisplayMode::Mode1: return 3;
        case GlassesDisplayMode::Mode2: return 8;
        case GlassesDisplayMode::Mode3: return 11;
        case GlassesDisplayMode::Mode4: return 9;
    }
    return 1;
}

std::optional<GlassesDisplayMode> display_mode_from_value(std::uint8_t value) {
    switch (value) {
        case 1:
        case 5: return GlassesDisplayMode::Mode0;
        case 3: return GlassesDisplayMode::Mode1;
        case 8: return GlassesDisplayMode::Mode2;
        case 4:
        case 9:
        case 10:
        case 11: return GlassesDisplayMode::Mode3;
        default: return std::nullopt;
    }
}

}  // namespace optra::xreal_air
