#pragma once
// glTF 2.0 (.gltf and .glb) scenes as `Scene` assets: "file.glb#Scene0" names a scene of the
// file (no label: the file's default scene). Instantiated under a `SceneRoot`, each node becomes
// a child entity with its transform, each triangle primitive a child with a mesh and a lit
// material (base colour factor and texture). A file that cannot be read fails its load.
#include <engine/app.hpp>
#include <engine/assets.hpp>

#include <base/result.hpp>

#include <filesystem>
#include <string>

namespace engine {

// Name of the entity of a glTF node (environments look their parts up by it).
struct Name {
    std::string name;
};

base::Result<Scene, std::string> load_gltf_scene(const std::filesystem::path& file, const AssetPath& path);

// Registers the loader for "gltf" and "glb" with the asset server (add after the asset plugin).
struct GltfPlugin {
    void build(App& app);
};

}  // namespace engine
