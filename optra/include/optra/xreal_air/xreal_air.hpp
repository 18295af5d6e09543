#pragma once
// XREAL Air, Air 2, Air 2 Pro and Air 2 Ultra: a control and a sensor HID interface.
#include <optional>
#include <string_view>

#include "optra/driver.hpp"
#include "optra/hid.hpp"

namespace optra::xreal_air {

struct Model {
    std::uint16_t product_id;
    std::string_view name;
    std::int32_t control_interface;
    std::int32_t sensor_interface;
};

std::optional<Model> model_for_product(std::uint16_t product_id);

DriverResult<GlassesDevicePtr> open_xreal_air(HidContext& hid);

}  // namespace optra::xreal_air
