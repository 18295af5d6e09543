#include "families.hpp"
#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "remote/remote.hpp"

namespace optra {

using Kind = records::ArDeviceType::Kind;

DriverResult<GlassesDevicePtr> open_glasses(const records::ArDeviceType& kind, HidContext& hid) {
    switch (kind.kind) {
        case Kind::Virtual: return base::make_unexpected(DriverError::not_found());
        case Kind::Remote: return remote::open_remote_glasses(kind.address);
        default: break;  // a HID family
    }
    for (const HidFamily& family : kHidFamilies)
        if (family.kind == kind.kind) return family.open(hid);
    return base::make_unexpected(DriverError::not_found());
}

DriverResult<GlassesDevicePtr> open_glasses(const records::ArDeviceType& kind) {
    switch (kind.kind) {
        // Neither touches the HID library.
        case Kind::Virtual: return base::make_unexpected(DriverError::not_found());
        case Kind::Remote: return remote::open_remote_glasses(kind.address);
        default: return open_glasses(kind, HidContext::shared());
    }
}

DriverResult<GlassesDevicePtr> open_any_glasses(HidContext& hid) {
    for (const HidFamily& family : kHidFamilies)
        if (auto device = family.open(hid)) return device;
    return base::make_unexpected(DriverError::not_found());
}

DriverResult<GlassesDevicePtr> open_any_glasses() {
    return open_any_glasses(HidContext::shared());
}

}  // namespace optra
