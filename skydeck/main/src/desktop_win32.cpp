#include "skydeck/main/startup.hpp"

namespace skydeck {

DesktopMonitors desktop_monitors() {
    return unwatched_desktop_monitors();
}

// The desktop back ends of Windows are not built yet: the renderer runs headless there, and its
// start-up lines say so (platform_has_desktop_backends).
std::optional<std::function<void(engine::App&)>> use_desktop_backends(engine::DefaultPlugins&,
                                                                      std::shared_ptr<engine::MonitorList>) {
    return std::nullopt;
}

}  // namespace skydeck
