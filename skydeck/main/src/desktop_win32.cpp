#include "skydeck/main/startup.hpp"

namespace skydeck {

// The desktop back ends of Windows are not built yet: the renderer runs headless there.
std::optional<std::function<void(engine::App&)>> use_desktop_backends(engine::DefaultPlugins&) {
    return std::nullopt;
}

}  // namespace skydeck
