#pragma once
// XREAL Air, Air 2, Air 2 Pro and Air 2 Ultra: a control interface (64-byte packets, head 0xFD,
// CRC-32 over everything from the length on) and a sensor interface (the configuration with the
// biases, and the sample stream).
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

namespace optra::xreal_air {

inline constexpr std::uint16_t kVendorId = 0x3318;
// The control interface.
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

// The sensor interface.
inline constexpr std::uint8_t kImuCmdStream = 0x19;
inline constexpr std::uint8_t kImuCmdConfigLength = 0x14;
inline constexpr std::uint8_t kImuCmdConfigChunk = 0x15;
inline constexpr std::size_t kMaxImuData = 56;
// Larger configurations are refused as an invalid length.
inline constexpr std::uint32_t kMaxConfigLength = 1U << 20;

// Biases in the configuration's own element order (0, 1, 2).
struct ImuBiases {
    std::array<float, 3> gyro{};
    std::array<float, 3> accel{};
};

// 0x00 then the 64-byte command; nothing when `data` is longer than 56 bytes.
std::optional<std::array<std::uint8_t, 65>> build_imu_command(std::uint8_t command_id,
                                                              std::span<const std::uint8_t> data);
// The data of an answer; nothing when the head is not 0xAA or the length is not 3 to 59.
std::optional<std::vector<std::uint8_t>> parse_imu_answer(std::span<const std::uint8_t> bytes);
// One sample report; nothing when it does not start with 01 02 or is too short to hold a sample.
std::optional<Imu> decode_imu_sample(std::span<const std::uint8_t> report, const ImuBiases& biases);
// The biases of a configuration text; the text of a failure ("Invalid glasses config ...").
// Warnings for missing members are printed here, as the opening does.
DriverResult<ImuBiases> biases_from_config(std::span<const std::uint8_t> config);

class ImuDevice {
  public:
    // Reads the configuration (printing what goes wrong) and switches the stream on. Never fails.
    explicit ImuDevice(HidDevicePtr device);

    DriverResult<std::vector<std::uint8_t>> run_imu_command(std::uint8_t command_id,
                                                            std::span<const std::uint8_t> data);
    // Imu, or Idle after a run of reports that are not samples.
    DriverResult<DriverEvent> read_imu_sample();
    const ImuBiases& biases() const { return biases_; }

  private:
    DriverResult<ImuBiases> read_config();
    HidDevicePtr device_;
    ImuBiases biases_;
};

// The models, told apart by product id.
struct Model {
    std::uint16_t product_id;
    std::string_view name;
    std::int32_t control_interface;
    std::int32_t sensor_interface;
};

inline constexpr Model kModels[] = {
    {0x0424, "XREAL Air", 4, 3},
    {0x0428, "XREAL Air 2", 4, 3},
    {0x0432, "XREAL Air 2 Pro", 4, 3},
    {0x0426, "XREAL Air 2 Ultra", 8, 2},
};

std::optional<Model> model_for_product(std::uint16_t product_id);

DriverResult<GlassesDevicePtr> open_xreal_air(HidContext& hid);

// The USB devices the driver opens, for recognition and the device rules.
inline void add_device_ids(std::vector<DeviceId>& ids) {
    using Kind = records::ArDeviceType::Kind;
    for (const Model& model : kModels) ids.push_back({Kind::Xreal, kVendorId, model.product_id});
}

// The glasses behind one of the family's devices that tells them.
inline Recognised recognised([[maybe_unused]] std::uint16_t product,
                             [[maybe_unused]] const std::optional<std::string>& product_string) {
    using Kind = records::ArDeviceType::Kind;
    return {Kind::Xreal, "XREAL", model_for_product(product)->name};
}

}  // namespace optra::xreal_air
