#include "optra/recognise.hpp"

#include <vector>

#include "families.hpp"

namespace optra {

std::span<const DeviceId> device_ids() {
    static const std::vector<DeviceId> ids = [] {
        std::vector<DeviceId> all;
        for (const HidFamily& family : kHidFamilies) family.add_device_ids(all);
        return all;
    }();
    return ids;
}

std::optional<Recognised> recognise(std::uint16_t vendor, std::uint16_t product,
                                    const std::optional<std::string>& product_string) {
    for (const DeviceId& id : device_ids()) {
        if (!id.tells_glasses || id.vendor != vendor || (id.product && *id.product != product)) continue;
        // The table's products are the families' own models.
        for (const HidFamily& family : kHidFamilies)
            if (family.kind == id.kind) return family.recognised(product, product_string);
    }
    return std::nullopt;
}

}  // namespace optra
