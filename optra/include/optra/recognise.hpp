#pragma once
// Which glasses a HID device belongs to, by the same vendor and product ids the drivers open.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/ar_device_type.hpp"

namespace optra {

// One USB device that a family's driver opens.
struct DeviceId {
    records::ArDeviceType::Kind kind;
    std::uint16_t vendor;
    std::optional<std::uint16_t> product;  // absent: any product of the vendor
    // False for a part the driver opens beside the glasses' own device (the Nreal Light's
    // sensor hub): needed, but it does not tell that the glasses are there.
    bool tells_glasses = true;
};

// Every USB device the drivers open, family by family, from the families' own ids: what
// `recognise` knows glasses by, and what the Linux device rules are made from.
std::span<const DeviceId> device_ids();

struct Recognised {
    records::ArDeviceType::Kind kind;
    std::string_view brand;
    std::string_view model;
};

// The glasses behind a vendor and product id, or nothing for any other device. Rokid's ids do
// not tell the Max from the Air; its product string does, when the caller has one.
std::optional<Recognised> recognise(std::uint16_t vendor, std::uint16_t product,
                                    const std::optional<std::string>& product_string = std::nullopt);

}  // namespace optra
