#include <engine/gltf.hpp>
#include <engine/mesh.hpp>
#include <engine/transform.hpp>

#include <base/log.hpp>

#include <tiny_gltf.h>

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace engine {

namespace {

struct Primitive {
    std::size_t mesh = 0;  // into Parsed::meshes
    LitMaterial material;
    int image = -1;  // into Parsed::images
};
struct ParsedNode {
    std::string name;
    Transform transform;
    std::vector<Primitive> primitives;
    std::vector<std::size_t> children;
};
struct Parsed {
    std::vector<Mesh> meshes;
    std::vector<Image> images;
    std::vector<ParsedNode> nodes;
    std::vector<std::size_t> roots;
};

// Reads `count` elements of `components` floats (or normalised integers) from an accessor.
base::Result<std::vector<float>, std::string> read_floats(const tinygltf::Model& model, int index, int components) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
        return base::make_unexpected(std::string("an accessor index is out of range"));
    const auto& acc = model.accessors[static_cast<std::size_t>(index)];
    if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(acc.type)) != components)
        return base::make_unexpected(fmt::format("accessor {} has the wrong element type", index));
    if (acc.bufferView < 0 || static_cast<std::size_t>(acc.bufferView) >= model.bufferViews.size())
        return base::make_unexpected(fmt::format("accessor {} has no buffer view", index));
    const auto& view = model.bufferViews[static_cast<std::size_t>(acc.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size())
        return base::make_unexpected(fmt::format("buffer view {} has no buffer", acc.bufferView));
    const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    int component_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(acc.componentType));
    if (component_size <= 0) return base::make_unexpected(fmt::format("accessor {} has an unknown component type", index));
    std::size_t element = static_cast<std::size_t>(component_size) * static_cast<std::size_t>(components);
    std::size_t stride = view.byteStride ? view.byteStride : element;
    std::size_t start = view.byteOffset + acc.byteOffset;
    if (acc.count > 0 && (start + (acc.count - 1) * stride + element > data.size() ||
                          start + (acc.count - 1) * stride + element > view.byteOffset + view.byteLength))
        return base::make_unexpected(fmt::format("accessor {} reads past its buffer", index));
    std::vector<float> out;
    out.reserve(acc.count * static_cast<std::size_t>(components));
    for (std::size_t i = 0; i < acc.count; ++i) {
        const unsigned char* p = data.data() + start + i * stride;
        for (int c = 0; c < components; ++c) {
            const unsigned char* q = p + c * component_size;
            float v = 0.0f;
            switch (acc.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&v, q, 4); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = static_cast<float>(*q) / 255.0f; break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    std::uint16_t s;
                    std::memcpy(&s, q, 2);
                    v = static_cast<float>(s) / 65535.0f;
                    break;
                }
                default: return base::make_unexpected(fmt::format("accessor {} has an unsupported component type", index));
            }
            out.push_back(v);
        }
    }
    return out;
}

base::Result<std::vector<std::uint32_t>, std::string> read_indices(const tinygltf::Model& model, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
        return base::make_unexpected(std::string("an index accessor is out of range"));
    const auto& acc = model.accessors[static_cast<std::size_t>(index)];
    if (acc.bufferView < 0 || static_cast<std::size_t>(acc.bufferView) >= model.bufferViews.size())
        return base::make_unexpected(std::string("the indices have no buffer view"));
    const auto& view = model.bufferViews[static_cast<std::size_t>(acc.bufferView)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size())
        return base::make_unexpected(std::string("the indices have no buffer"));
    const auto& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    int size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(acc.componentType));
    if (size != 1 && size != 2 && size != 4) return base::make_unexpected(std::string("indices of an unknown type"));
    std::size_t stride = view.byteStride ? view.byteStride : static_cast<std::size_t>(size);
    std::size_t start = view.byteOffset + acc.byteOffset;
    if (acc.count > 0 && start + (acc.count - 1) * stride + static_cast<std::size_t>(size) > data.size())
        return base::make_unexpected(std::string("the indices read past their buffer"));
    std::vector<std::uint32_t> out(acc.count);
    for (std::size_t i = 0; i < acc.count; ++i) {
        const unsigned char* p = data.data() + start + i * stride;
        std::uint32_t v = 0;
        if (size == 1) v = *p;
        else if (size == 2) {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            v = s;
        } else {
            std::memcpy(&v, p, 4);
        }
        out[i] = v;
    }
    return out;
}

Transform node_transform(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        glm::mat4 m;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) m[c][r] = static_cast<float>(node.matrix[static_cast<std::size_t>(c * 4 + r)]);
        return GlobalTransform{m}.compute_transform();
    }
    Transform t;
    if (node.translation.size() == 3)
        t.translation = {static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                         static_cast<float>(node.translation[2])};
    if (node.rotation.size() == 4)  // glTF: x, y, z, w; glm: w first
        t.rotation = glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                               static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
    if (node.scale.size() == 3)
        t.scale = {static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]), static_cast<float>(node.scale[2])};
    return t;
}

base::Result<Parsed, std::string> parse(const tinygltf::Model& model, int scene_index) {
    Parsed out;
    for (const auto& image : model.images) {
        Image img;
        if (image.width > 0 && image.height > 0 && image.bits == 8 && (image.component == 3 || image.component == 4)) {
            img.width = static_cast<std::uint32_t>(image.width);
            img.height = static_cast<std::uint32_t>(image.height);
            std::size_t pixels = std::size_t{img.width} * img.height;
            std::size_t comp = static_cast<std::size_t>(image.component);
            if (image.image.size() >= pixels * comp) {
                img.rgba.resize(pixels * 4);
                for (std::size_t i = 0; i < pixels; ++i) {
                    for (std::size_t c = 0; c < 3; ++c) img.rgba[i * 4 + c] = image.image[i * comp + c];
                    img.rgba[i * 4 + 3] = comp == 4 ? image.image[i * comp + 3] : 255;
                }
                img.generation = 1;
            }
        }
        out.images.push_back(std::move(img));  // an unreadable image leaves its material untextured
    }
    // Meshes: one engine mesh per triangle primitive.
    std::vector<std::vector<Primitive>> mesh_primitives;
    for (const auto& mesh : model.meshes) {
        std::vector<Primitive> prims;
        for (const auto& prim : mesh.primitives) {
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
            auto pos_it = prim.attributes.find("POSITION");
            if (pos_it == prim.attributes.end()) continue;
            auto pos = read_floats(model, pos_it->second, 3);
            if (!pos) return base::make_unexpected(pos.error());
            Mesh m;
            for (std::size_t i = 0; i + 2 < pos->size(); i += 3) m.positions.emplace_back((*pos)[i], (*pos)[i + 1], (*pos)[i + 2]);
            if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
                auto n = read_floats(model, it->second, 3);
                if (!n) return base::make_unexpected(n.error());
                for (std::size_t i = 0; i + 2 < n->size(); i += 3) m.normals.emplace_back((*n)[i], (*n)[i + 1], (*n)[i + 2]);
            }
            if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
                auto uv = read_floats(model, it->second, 2);
                if (!uv) return base::make_unexpected(uv.error());
                for (std::size_t i = 0; i + 1 < uv->size(); i += 2) m.uvs.emplace_back((*uv)[i], (*uv)[i + 1]);
            }
            if (prim.indices >= 0) {
                auto idx = read_indices(model, prim.indices);
                if (!idx) return base::make_unexpected(idx.error());
                m.indices = std::move(*idx);
            } else {
                for (std::uint32_t i = 0; i < m.positions.size(); ++i) m.indices.push_back(i);
            }
            for (std::uint32_t i : m.indices)
                if (i >= m.positions.size()) return base::make_unexpected(fmt::format("mesh '{}' has an index past its vertices", mesh.name));
            if (m.normals.size() != m.positions.size()) {
                // Flat normals from the faces where the file gives none.
                m.normals.assign(m.positions.size(), glm::vec3(0.0f));
                for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                    glm::vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
                    glm::vec3 n = glm::cross(b - a, c - a);
                    for (std::size_t k = 0; k < 3; ++k) m.normals[m.indices[i + k]] += n;
                }
                for (auto& n : m.normals) n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 0, 1);
            }
            Primitive p;
            p.mesh = out.meshes.size();
            if (prim.material >= 0 && static_cast<std::size_t>(prim.material) < model.materials.size()) {
                const auto& pbr = model.materials[static_cast<std::size_t>(prim.material)].pbrMetallicRoughness;
                if (pbr.baseColorFactor.size() == 4)
                    p.material.base_color = {static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                                             static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3])};
                int tex = pbr.baseColorTexture.index;
                if (tex >= 0 && static_cast<std::size_t>(tex) < model.textures.size()) {
                    int source = model.textures[static_cast<std::size_t>(tex)].source;
                    if (source >= 0 && static_cast<std::size_t>(source) < out.images.size() &&
                        !out.images[static_cast<std::size_t>(source)].rgba.empty())
                        p.image = source;
                }
            }
            out.meshes.push_back(std::move(m));
            prims.push_back(p);
        }
        mesh_primitives.push_back(std::move(prims));
    }
    for (const auto& node : model.nodes) {
        ParsedNode n;
        n.name = node.name;
        n.transform = node_transform(node);
        if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < mesh_primitives.size())
            n.primitives = mesh_primitives[static_cast<std::size_t>(node.mesh)];
        for (int c : node.children) {
            if (c < 0 || static_cast<std::size_t>(c) >= model.nodes.size())
                return base::make_unexpected(fmt::format("node '{}' has a child out of range", node.name));
            n.children.push_back(static_cast<std::size_t>(c));
        }
        out.nodes.push_back(std::move(n));
    }
    const auto& scene = model.scenes[static_cast<std::size_t>(scene_index)];
    for (int r : scene.nodes) {
        if (r < 0 || static_cast<std::size_t>(r) >= out.nodes.size())
            return base::make_unexpected(std::string("the scene names a node out of range"));
        out.roots.push_back(static_cast<std::size_t>(r));
    }
    return out;
}

void spawn_node(World& world, const Parsed& parsed, std::size_t index, Entity parent, const std::vector<Handle<Mesh>>& meshes,
                const std::vector<Handle<Image>>& images, int depth) {
    if (depth > 64) return;  // a cycle in the node tree is not followed for ever
    const ParsedNode& node = parsed.nodes[index];
    Entity e = world.spawn(node.transform, Name{node.name});
    world.set_parent(e, parent);
    for (const Primitive& p : node.primitives) {
        LitMaterial material = p.material;
        if (p.image >= 0) material.texture = images[static_cast<std::size_t>(p.image)];
        Entity part = world.spawn(Transform{}, Mesh3d{meshes[p.mesh]}, material);
        world.set_parent(part, e);
    }
    for (std::size_t child : node.children) spawn_node(world, parsed, child, e, meshes, images, depth + 1);
}

}  // namespace

base::Result<Scene, std::string> load_gltf_scene(const std::filesystem::path& file, const AssetPath& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool ok = ext == ".glb" ? loader.LoadBinaryFromFile(&model, &error, &warning, file.string())
                            : loader.LoadASCIIFromFile(&model, &error, &warning, file.string());
    if (!ok) return base::make_unexpected(fmt::format("cannot read the glTF file: {}", error.empty() ? "unknown error" : error));
    if (!warning.empty()) base::log::debug("engine::gltf", "{}: {}", file.string(), warning);
    if (model.scenes.empty()) return base::make_unexpected(std::string("the file has no scene"));
    int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (!path.label.empty()) {
        std::string_view label = path.label;
        int n = -1;
        if (label.substr(0, 5) != "Scene" ||
            std::from_chars(label.data() + 5, label.data() + label.size(), n).ec != std::errc{} || n < 0)
            return base::make_unexpected(fmt::format("unknown part '{}' of a glTF file", path.label));
        scene = n;
    }
    if (scene < 0 || static_cast<std::size_t>(scene) >= model.scenes.size())
        return base::make_unexpected(fmt::format("the file has no scene {}", scene));
    auto parsed = parse(model, scene);
    if (!parsed) return base::make_unexpected(parsed.error());
    auto shared = std::make_shared<Parsed>(std::move(*parsed));
    return Scene{[shared](World& world, Entity root) {
        std::vector<Handle<Mesh>> meshes;
        auto& mesh_store = world.init_resource<Assets<Mesh>>();
        for (const Mesh& m : shared->meshes) meshes.push_back(mesh_store.add(m));
        std::vector<Handle<Image>> images;
        auto& image_store = world.init_resource<Assets<Image>>();
        for (const Image& i : shared->images) images.push_back(i.rgba.empty() ? Handle<Image>{} : image_store.add(i));
        for (std::size_t r : shared->roots) spawn_node(world, *shared, r, root, meshes, images, 0);
    }};
}

void GltfPlugin::build(App& app) {
    auto* server = app.world().get_resource<AssetServer>();
    if (!server) {
        base::log::error("engine::gltf", "the glTF loader needs the asset plugin first");
        return;
    }
    server->register_loader<Scene>({"gltf", "glb"}, AssetServer::Loader<Scene>(load_gltf_scene));
}

}  // namespace engine
