#include "engine/late_camera.hpp"
#include "engine/transform.hpp"

namespace engine {

void run_late_camera_update(World& world) {
    auto* late = world.get_resource<LateCameraUpdate>();
    if (late == nullptr || late->steps.empty()) return;
    // Steps may add steps; those run from the next frame on.
    const std::size_t count = late->steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto step = world.resource<LateCameraUpdate>().steps[i];
        step(world);
    }
    propagate_transforms(world);
}

}  // namespace engine
