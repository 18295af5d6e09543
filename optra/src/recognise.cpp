#include "optra/recognise.hpp"

#include "nreal_light/nreal_light.hpp"
#include "rayneo/rayneo.hpp"
#include "rokid/rokid.hpp"
#include "viture/viture.hpp"
#include "xreal_air/xreal_air.hpp"
#include "xreal_one/xreal_one.hpp"

namespace optra {

std::optional<Recognised> recognise(std::uint16_t vendor, std::uint16_t product,
                                    const std::optional<std::string>& product_string) {
    using Kind = common_qov::ArDeviceType::Kind;
    // The Air and the One share a vendor id.
    if (vendor == xreal_air::kVendorId)
        if (auto model = xreal_air::model_for_product(product))
            return Recognised{Kind::Xreal, "XREAL", model->name};
    if (vendor == xreal_one::kVendorId)
        if (auto model = xreal_one::model_for_product(product))
            return Recognised{Kind::XrealOne, "XREAL", model->name};
    // Viture and Rokid drivers open any product of their vendor.
    if (vendor == viture::kVendorId)
        return Recognised{Kind::Viture, "VITURE", viture::model_for_product(product).name};
    if (vendor == rokid::kVendorId)
        return Recognised{Kind::Rokid, "Rokid", rokid::model_for_product_string(product_string)};
    if (vendor == rayneo::kVendorId && product == rayneo::kProductId)
        return Recognised{Kind::RayNeo, "RayNeo", "RayNeo"};
    if (vendor == nreal_light::kMcuVendorId && product == nreal_light::kMcuProductId)
        return Recognised{Kind::Nreal, "Nreal", "Nreal Light"};
    return std::nullopt;
}

}  // namespace optra
