#include "base/log.hpp"
#include "skydeck/main/startup.hpp"

namespace skydeck {

// Built without a glTF reader: environments fail their loads and stay empty.
void add_scene_loaders(engine::App&) {
    base::log::info("skydeck", "no glTF loader in this build");
}

}  // namespace skydeck
