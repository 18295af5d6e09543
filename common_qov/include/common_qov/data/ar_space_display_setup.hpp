#pragma once
// The user's saved layouts: per name, the screens that were shown when it was saved.
#include <string>
#include <unordered_map>
#include <vector>

#include "common_qov/data/transform.hpp"
#include "jsonio/describe.hpp"
#include "records/rendering_window.hpp"

namespace common_qov {

// One saved screen.
struct ArDisplaySetupState {
    Transform transform;
    records::RenderingWindow rendering_window;
    float curvature = 0;
    bool operator==(const ArDisplaySetupState&) const = default;
};

// Layout name (exact bytes) to its screens in saved order. Names have no order of their own:
// the file lists them in the map's iteration order.
struct ArSpaceDisplaySetup {
    std::unordered_map<std::string, std::vector<ArDisplaySetupState>> setups;
    bool operator==(const ArSpaceDisplaySetup&) const = default;
};

constexpr auto describe(jsonio::type_t<ArDisplaySetupState>) {
    using T = ArDisplaySetupState;
    return jsonio::record("ArDisplaySetupState", jsonio::field("transform", &T::transform),
                          jsonio::field("rendering_window", &T::rendering_window),
                          jsonio::field("curvature", &T::curvature));
}

constexpr auto describe(jsonio::type_t<ArSpaceDisplaySetup>) {
    return jsonio::record("ArSpaceDisplaySetup", jsonio::field("setups", &ArSpaceDisplaySetup::setups));
}

}  // namespace common_qov
