#pragma once
// Which glasses a HID device belongs to, by the same vendor and product ids the drivers open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common_qov/data/ar_device_type.hpp"

namespace optra {

struct Recognised {
    common_qov::ArDeviceType::Kind kind;
    std::string_view brand;
    std::string_view model;
};

// The glasses behind a vendor and product id, or nothing for any other device. Rokid's ids do
// not tell the Max from the Air; its product string does, when the caller has one.
std::optional<Recognised> recognise(std::uint16_t vendor, std::uint16_t product,
                                    const std::optional<std::string>& product_string = std::nullopt);

}  // namespace optra
