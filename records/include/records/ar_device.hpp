#pragma once
// A pair of glasses the library found, as the app lists it.
#include <cstdint>
#include <string>

#include "records/ar_device_type.hpp"
#include "records/describe.hpp"

namespace records {

struct ArDevice {
    std::string id;
    std::string name;
    std::string brand;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    ArDeviceType deviceType;
    bool operator==(const ArDevice&) const = default;
};

constexpr auto describe(type_t<ArDevice>) {
    using T = ArDevice;
    return record("ArDevice", field("id", &T::id), field("name", &T::name), field("brand", &T::brand),
                  field("vendorId", &T::vendorId), field("productId", &T::productId),
                  field("deviceType", &T::deviceType));
}

}  // namespace records
