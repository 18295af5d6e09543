#include "optra/recognise.hpp"

#include <vector>

#include "nreal_light/nreal_light.hpp"
#include "rayneo/rayneo.hpp"
#include "rokid/rokid.hpp"
#include "viture/viture.hpp"
#include "xreal_air/xreal_air.hpp"
#include "xreal_one/xreal_one.hpp"

namespace optra {

using Kind = records::ArDeviceType::Kind;

std::span<const DeviceId> device_ids() {
    static const std::vector<DeviceId> ids = [] {
        std::vector<DeviceId> all;
        for (const xreal_air::Model& model : xreal_air::kModels)
            all.push_back({Kind::Xreal, xreal_air::kVendorId, model.product_id});
        for (const xreal_one::Product& product : xreal_one::kProducts)
            all.push_back({Kind::XrealOne, xreal_one::kVendorId, product.product_id});
        all.push_back({Kind::Viture, viture::kVendorId, std::nullopt});
        all.push_back({Kind::Rokid, rokid::kVendorId, std::nullopt});
        all.push_back({Kind::RayNeo, rayneo::kVendorId, rayneo::kProductId});
        all.push_back({Kind::Nreal, nreal_light::kMcuVendorId, nreal_light::kMcuProductId});
        all.push_back({Kind::Nreal, nreal_light::kHubVendorId, nreal_light::kHubProductId, false});
        return all;
    }();
    return ids;
}

std::optional<Recognised> recognise(std::uint16_t vendor, std::uint16_t product,
                                    const std::optional<std::string>& product_string) {
    for (const DeviceId& id : device_ids()) {
        if (!id.tells_glasses || id.vendor != vendor || (id.product && *id.product != product)) continue;
        // The table's products are the families' own models.
        switch (id.kind) {
            case Kind::Xreal:
                return Recognised{id.kind, "XREAL", xreal_air::model_for_product(product)->name};
            case Kind::XrealOne:
                return Recognised{id.kind, "XREAL", xreal_one::model_for_product(product)->name};
            case Kind::Viture:
                return Recognised{id.kind, "VITURE", viture::model_for_product(product).name};
            case Kind::Rokid:
                return Recognised{id.kind, "Rokid", rokid::model_for_product_string(product_string)};
            case Kind::RayNeo:
                return Recognised{id.kind, "RayNeo", "RayNeo"};
            case Kind::Nreal:
                return Recognised{id.kind, "Nreal", "Nreal Light"};
            case Kind::Virtual:
            case Kind::Remote:
                break;  // no USB device of their own
        }
    }
    return std::nullopt;
}

}  // namespace optra
