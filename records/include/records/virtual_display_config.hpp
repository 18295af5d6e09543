#pragma once
// What the app asks of a new virtual display.
#include <cstdint>
#include <string>

#include "records/describe.hpp"

namespace records {

struct VirtualDisplayConfig {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t driverParameter = 110;
    bool driverFlag = false;
    std::uint32_t refreshRate = 60;
    std::string name;
    bool operator==(const VirtualDisplayConfig&) const = default;
};

constexpr auto describe(type_t<VirtualDisplayConfig>) {
    using T = VirtualDisplayConfig;
    return record("VirtualDisplayConfig", field("width", &T::width), field("height", &T::height),
                  field("driverParameter", &T::driverParameter), field("driverFlag", &T::driverFlag),
                  field("refreshRate", &T::refreshRate), field("name", &T::name));
}

}  // namespace records
