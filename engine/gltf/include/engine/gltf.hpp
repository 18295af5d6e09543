#pragma once
// glTF 2.0 (.gltf with its buffers and images, or .glb) as engine assets.
//
//   app.add_plugins(GltfPlugin{});  // after the AssetPlugin; link engine_gltf
//   auto scene = assets.load<Scene>("/abs/path/room.glb#Scene0");
//   commands.spawn(SceneRoot{scene}, Transform{}, GlobalTransform{});
//
// A load reads the file on an asset server thread into CPU-side data (`GltfData`): triangle
// lists from lists, strips and fans, flat normals where the file has none, tangents where a
// normal map needs them and the file has none, sparse accessors filled in. It reads only files
// inside the model's own folder (links and ".." resolved) and data: URIs. When it enters the
// world its meshes and materials are added to `Assets<Mesh>` and `Assets<StandardMaterial>`;
// each `SceneRoot` then gets one entity per node (Transform, parent/children, `Name` when the
// node has one) and, per primitive of the node's mesh, a child entity with `Mesh3d`,
// `MeshMaterial3d` and the `LitMaterial` the renderer draws. The images are decoded after that,
// side by side on the server's threads, with their mipmaps: each enters `Assets<Image>` under
// the handle its materials already name, which draw without it until then. A file that does not
// load leaves the root empty (the asset server logs why).
#include "engine/assets.hpp"
#include "engine/mesh.hpp"
#include "engine/transform.hpp"

#include "base/result.hpp"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// glTF's metallic-roughness material, as an asset; each primitive's entity draws a copy.
using StandardMaterial = LitMaterial;

// The material of a mesh entity, as an asset.
struct MeshMaterial3d {
    Handle<StandardMaterial> material;
};

// Name of the entity of a glTF node (environments look their parts up by it).
struct Name {
    std::string name;
};

// A file as read, before any of it enters the world. Indices refer to the vectors here.
struct GltfData {
    struct Material {
        LitMaterial material;  // texture images not yet set: see `images`
        // The image of each of `material.textures()`, into images.
        std::array<std::optional<std::size_t>, 5> images;
    };
    struct Primitive {
        std::size_t mesh = 0;                 // into meshes
        std::optional<std::size_t> material;  // into materials; none: the default material
    };
    struct Node {
        std::string name;
        Transform transform;
        std::vector<Primitive> primitives;
        std::vector<std::size_t> children;
    };
    struct SceneNodes {
        std::string name;
        std::vector<std::size_t> roots;
    };

    // An image as the file holds it (PNG, JPEG, …), decoded once the scene is in the world.
    struct ImageSource {
        std::size_t index = 0;  // in the file
        std::string label;      // as a person finds it: its URI, name or type
        std::vector<unsigned char> bytes;
        bool srgb = false;  // a colour (base colour, emissive), not data
    };

    std::vector<Mesh> meshes;         // one per triangle primitive
    std::vector<ImageSource> images;  // those the materials use
    std::vector<Material> materials;
    std::vector<Node> nodes;
    std::vector<SceneNodes> scenes;
    std::size_t default_scene = 0;
};

// Reads a .gltf or .glb file (by its extension, else by its first bytes). Errors name the
// file's fault; nothing throws. A file that requires an extension this loader lacks is refused
// (the error names it); one it only uses is drawn without it (one info line names it). An
// image that cannot be had (missing, outside the folder) leaves its materials without it.
base::Result<GltfData, std::string> read_gltf(const std::filesystem::path& file);
// The same from bytes in memory; `base_dir` resolves relative buffer and image URIs, and no file
// outside it is read.
base::Result<GltfData, std::string> read_gltf_bytes(const std::vector<unsigned char>& bytes,
                                                    const std::filesystem::path& base_dir, bool binary);

// The `Scene` asset for a label: "Scene<N>", or empty for the file's default scene; its parts
// decode the images (see `LoadPart`).
base::Result<Scene, std::string> gltf_scene(GltfData data, const std::string& label);

// The asset server's loader: the file read and the scene of the path's label.
base::Result<Scene, std::string> load_gltf_scene(const std::filesystem::path& file, const AssetPath& path);

// Registers the `Scene` loader for "gltf" and "glb" on the AssetServer (add after AssetPlugin).
struct GltfPlugin {
    void build(App& app);
};

}  // namespace engine
