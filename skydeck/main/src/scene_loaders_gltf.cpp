#include "engine/gltf.hpp"
#include "skydeck/main/startup.hpp"

namespace skydeck {

void add_scene_loaders(engine::App& app) {
    app.add_plugins(engine::GltfPlugin{});
}

}  // namespace skydeck
