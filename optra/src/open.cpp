#include "nreal_light/nreal_light.hpp"
#include "optra/driver.hpp"
#include "optra/hid.hpp"
#include "rayneo/rayneo.hpp"
#include "remote/remote.hpp"
#include "rokid/rokid.hpp"
#include "viture/viture.hpp"
#include "xreal_air/xreal_air.hpp"
#include "xreal_one/xreal_one.hpp"

namespace optra {

using Kind = records::ArDeviceType::Kind;

DriverResult<GlassesDevicePtr> open_glasses(const records::ArDeviceType& kind, HidContext& hid) {
    switch (kind.kind) {
        case Kind::Virtual: return base::make_unexpected(DriverError::not_found());
        case Kind::Xreal: return xreal_air::open_xreal_air(hid);
        case Kind::XrealOne: return xreal_one::open_xreal_one(hid);
        case Kind::Rokid: return rokid::open_rokid(hid);
        case Kind::Nreal: return nreal_light::open_nreal_light(hid);
        case Kind::Viture: return viture::open_viture(hid);
        case Kind::RayNeo: return rayneo::open_rayneo(hid);
        case Kind::Remote: return remote::open_remote_glasses(kind.address);
    }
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
    for (Kind kind : {Kind::Xreal, Kind::XrealOne, Kind::Viture, Kind::Rokid, Kind::RayNeo, Kind::Nreal})
        if (auto device = open_glasses(records::ArDeviceType{kind, {}}, hid)) return device;
    return base::make_unexpected(DriverError::not_found());
}

DriverResult<GlassesDevicePtr> open_any_glasses() { return open_any_glasses(HidContext::shared()); }

}  // namespace optra
