#pragma once
// A named 3-D environment and the path of its scene file.
#include <string>

#include "jsonio/describe.hpp"

namespace common_qov {

struct ImmersiveAsset {
    std::string name;
    std::string path;
    bool operator==(const ImmersiveAsset&) const = default;
};

constexpr auto describe(jsonio::type_t<ImmersiveAsset>) {
    return jsonio::record("ImmersiveAsset", jsonio::field("name", &ImmersiveAsset::name),
                          jsonio::field("path", &ImmersiveAsset::path));
}

}  // namespace common_qov
