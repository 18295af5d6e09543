#pragma once
// Placement of each immersive environment, by the environment's name (exact bytes). The file
// holds the map itself; its members follow the map's iteration order.
#include <string>
#include <unordered_map>

#include "common_qov/data/transform.hpp"

namespace skydeck::data {

using ImmersiveScene = std::unordered_map<std::string, common_qov::Transform>;

}  // namespace skydeck::data
