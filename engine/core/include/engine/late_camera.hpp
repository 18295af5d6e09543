#pragma once
// Steps that turn the cameras just before a frame is drawn, after everything else of the frame
// has run: a head pose taken then is as fresh as the frame, where the fixed steps at the frame's
// start apply what had arrived by then. Renderers run them right before they read the camera.
#include "engine/app.hpp"

#include <functional>
#include <vector>

namespace engine {

struct LateCameraUpdate {
    std::vector<std::function<void(World&)>> steps;
};

// Runs the steps of the world's LateCameraUpdate, if any, and brings the global transforms up
// to date with what they changed.
void run_late_camera_update(World& world);

}  // namespace engine
