#pragma once
// The USB HID families of records/ar_device_kinds.def with their drivers, in the order they are
// tried: what opening any glasses and recognising a device go through.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "optra/recognise.hpp"
#include "optra_family_headers.hpp"  // made by the build from the table: each driver's header

namespace optra {

struct HidFamily {
    records::ArDeviceType::Kind kind;
    int probe;
    DriverResult<GlassesDevicePtr> (*open)(HidContext&);
    void (*add_device_ids)(std::vector<DeviceId>&);
    Recognised (*recognised)(std::uint16_t product, const std::optional<std::string>& product_string);
};

inline constexpr auto kHidFamilies = [] {
    std::array families = {
#define NV_AR_DEVICE_KIND(kind, bridge_name)
#define NV_HID_FAMILY(kind, bridge_name, driver, probe)                                            \
    HidFamily{records::ArDeviceType::Kind::kind, probe,                                            \
              [](HidContext& hid) { return driver::open_##driver(hid); }, &driver::add_device_ids, \
              &driver::recognised},
#include "records/ar_device_kinds.def"
#undef NV_HID_FAMILY
#undef NV_AR_DEVICE_KIND
    };
    std::sort(families.begin(), families.end(),
              [](const HidFamily& a, const HidFamily& b) { return a.probe < b.probe; });
    return families;
}();

static_assert(
    [] {
        for (std::size_t i = 0; i < kHidFamilies.size(); ++i)
            if (kHidFamilies[i].probe != static_cast<int>(i) + 1) return false;
        return true;
    }(),
    "each family has a place of its own in the probe order, 1 to the number of families");

}  // namespace optra
