#pragma once
// XREAL One and One Pro: found in the HID list, read over TCP from the glasses' fixed address.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/recognise.hpp"

namespace optra::xreal_one {

inline constexpr std::uint16_t kVendorId = 0x3318;
inline constexpr std::string_view kEndpoint = "169.254.2.1:52998";
inline constexpr std::size_t kPacketSize = 84;

struct Model {
    std::string_view name;
    bool pro;
};

struct Product {
    std::uint16_t product_id;
    Model model;
};

inline constexpr Product kProducts[] = {
    {0x0435, {"Xreal OnePro", true}},
    {0x0436, {"Xreal OnePro", true}},
    {0x0437, {"Xreal One", false}},
    {0x0438, {"Xreal One", false}},
};

// The model of one of kProducts; nothing for other products.
std::optional<Model> model_for_product(std::uint16_t product_id);

// Why a marked packet was dropped; nothing when it is plausible.
std::optional<std::string_view> implausibility(float g0, float g1, float g2, float a0, float a1, float a2);

// The stream's bytes, cut into packets: re-synchronises on the marker and drops implausible ones.
class PacketStream {
  public:
    void append(std::span<const std::uint8_t> bytes);
    // The next good packet as an Imu event, or nothing until more bytes arrive.
    std::optional<Imu> next();
    std::size_t buffered() const { return buffer_.size(); }

  private:
    std::vector<std::uint8_t> buffer_;
};

DriverResult<GlassesDevicePtr> open_xreal_one(HidContext& hid);

// The USB devices the driver opens, for recognition and the device rules.
inline void add_device_ids(std::vector<DeviceId>& ids) {
    using Kind = records::ArDeviceType::Kind;
    for (const Product& p : kProducts) ids.push_back({Kind::XrealOne, kVendorId, p.product_id});
}

// The glasses behind one of the family's devices that tells them.
inline Recognised recognised([[maybe_unused]] std::uint16_t product,
                             [[maybe_unused]] const std::optional<std::string>& product_string) {
    using Kind = records::ArDeviceType::Kind;
    return {Kind::XrealOne, "XREAL", model_for_product(product)->name};
}

}  // namespace optra::xreal_one
