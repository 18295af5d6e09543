#pragma once
// A named 3-D environment and the path of its scene file.
#include <string>

#include "records/describe.hpp"

namespace records {

struct ImmersiveAsset {
    std::string name;
    std::string path;
    bool operator==(const ImmersiveAsset&) const = default;
};

constexpr auto describe(type_t<ImmersiveAsset>) {
    return record("ImmersiveAsset", field("name", &ImmersiveAsset::name),
                  field("path", &ImmersiveAsset::path));
}

}  // namespace records
